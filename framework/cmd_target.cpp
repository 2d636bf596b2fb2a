#include "framework/cmd_target.h"

namespace tarvek::framework {

const MessageMap cmd_target_message_map{nullptr, nullptr, 0};

const MessageMap* CCmdTarget::GetMessageMap() const noexcept { return &cmd_target_message_map; }

const MessageMapEntry* find_message_entry(const MessageMap* map, unsigned message,
                                          unsigned notification_code, unsigned id) noexcept {
    for (; map != nullptr; map = map->base) {
        for (std::size_t i = 0; i < map->entry_count; ++i) {
            const MessageMapEntry& entry = map->entries[i];
            if (entry.message == message && entry.notification_code == notification_code &&
                entry.first_id <= id && id <= entry.last_id)
                return &entry;
        }
    }
    return nullptr;
}

}  // namespace tarvek::framework
