// The library's single application object.
#pragma once

#include "framework/win_app.h"

namespace tarvek {

class TarvekApp : public framework::CWinApp {
public:
    TarvekApp() noexcept;
    ~TarvekApp() override = default;

    const framework::MessageMap* GetMessageMap() const noexcept override;
};

}  // namespace tarvek
