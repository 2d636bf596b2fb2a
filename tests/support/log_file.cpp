/*
 * On Windows the path is a constant; elsewhere the home directory comes from the password
 * database, so HOME has no effect.
 */
#include "tests/support/log_file.h"

#if !defined(_WIN32)
#include <pwd.h>
#include <unistd.h>
#endif

namespace tarvek::test {

std::string log_path() {
#if defined(_WIN32)
    return "c:\\_VelmoraLogFile.htm";
#else
    const passwd* user = getpwuid(geteuid());
    return std::string(user != nullptr ? user->pw_dir : "") + "/_VelmoraLogFile.htm";
#endif
}

}  // namespace tarvek::test
