// Files for the HEX tests: a private temporary folder per test, whole-file
// reads and writes in binary, the corpus folder, and the peer tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvek::test {

// A fresh folder for the running test, removed at exit of the program.
// Paths are in the form the library takes (Windows paths under Wine).
std::string temp_path(const std::string& file_name);

void write_bytes(const std::string& path, const std::string& bytes);
// A file of the test's folder named `name` that holds `text`; its path.
std::string hex_file(const std::string& name, const std::string& text);
std::string read_bytes(const std::string& path);
bool file_exists(const std::string& path);

// The corpus of real HEX files, or "" when it is not there.
std::string corpus_dir();
// The file names of the corpus (*.hex), sorted.
std::vector<std::string> corpus_files();

// Runs a shell command natively; its exit status, or -1 where there is no
// shell to run peer tools (under Wine).
int run_command(const std::string& command);
// Whether a peer program can be run (always false under Wine).
bool have_tool(const std::string& program);

// The image that srec_cat reads from an Intel HEX file over first..last,
// with the addresses it does not define set to fill. False when srec_cat
// rejects the file.
bool srec_cat_image(const std::string& hex_path, std::uint32_t first, std::uint32_t last,
                    std::uint8_t fill, std::vector<std::uint8_t>& image);

}  // namespace tarvek::test
