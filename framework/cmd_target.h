// The root of the framework's classes: an object that has a message map.
#pragma once

#include <cstddef>

namespace tarvek::framework {

class CCmdTarget;

// A command handler takes no arguments and returns nothing; entries store
// it as a pointer to a member of the root class.
using CommandHandler = void (CCmdTarget::*)();

struct MessageMapEntry {
    unsigned message;            // e.g. WM_COMMAND
    unsigned notification_code;  // e.g. BN_CLICKED
    unsigned first_id;           // control identifiers, inclusive
    unsigned last_id;
    CommandHandler handler;
};

// A small static table; lookups that find nothing go on to the base map.
struct MessageMap {
    const MessageMap* base;
    const MessageMapEntry* entries;
    std::size_t entry_count;
};

// The first entry of `map` or of one of its bases that handles the message.
const MessageMapEntry* find_message_entry(const MessageMap* map, unsigned message,
                                          unsigned notification_code, unsigned id) noexcept;

// The root class's map: no entries, no base.
extern const MessageMap cmd_target_message_map;

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    virtual const MessageMap* GetMessageMap() const noexcept;

protected:
    CCmdTarget() = default;
};

}  // namespace tarvek::framework
