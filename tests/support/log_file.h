// Where the library writes its debug log, as the tests name it.
#pragma once

#include <string>

namespace tarvek::test {

// Under Wine the tests are Windows programs themselves, so they name the
// path as the library does (the file lies in the prefix's drive_c);
// natively it is in the home directory of the effective user.
std::string log_path();

}  // namespace tarvek::test
