// The application object and the module-wide state of the framework.
#pragma once

#include "framework/cmd_target.h"
#include "framework/window_system.h"

namespace tarvek::framework {

// CWinApp's map: no entries of its own.
extern const MessageMap win_app_message_map;

class CWinApp : public CCmdTarget {
public:
    // Becomes the module's single application object. A null name makes the
    // framework supply its default name.
    explicit CWinApp(const char* application_name = nullptr) noexcept;
    ~CWinApp() override;

    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual bool InitInstance();
    virtual int ExitInstance();

    // Takes one message from the calling thread's queue (waiting for one if
    // none), lets PreTranslateMessage see it, then translates and
    // dispatches it. False when the message taken was the quit message.
    virtual bool PumpMessage();
    // Offers a queued message to the framework window it is for (dialog
    // keyboard handling); true when that window handled it.
    virtual bool PreTranslateMessage(Message& message);
    // Idle work: releases the temporary window wrappers of the calling
    // thread. True for count 0 (more idle work wanted), false from 1 on.
    virtual bool OnIdle(long count);

    const MessageMap* GetMessageMap() const noexcept override;

    const char* m_pszAppName;  // never null once constructed
};

// The module's application object, or null when there is none.
CWinApp* AfxGetApp() noexcept;

// The module instance captured by AfxWinInit (null before it).
void* AfxGetInstanceHandle() noexcept;

// Initialises the framework for the module; false refuses the load.
bool AfxWinInit(void* instance, void* previous_instance, const char* command_line,
                int show_command) noexcept;

// Ends the framework for the module.
void AfxWinTerm() noexcept;

// The framework's module entry: AfxWinInit, then the application object's
// InitInstance; on failure the framework is wound down again and false is
// returned. module_leave is its counterpart at unload.
bool module_enter(void* instance) noexcept;
void module_leave() noexcept;

}  // namespace tarvek::framework
