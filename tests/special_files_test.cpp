// The HEX services on files that are not regular files: endless devices, a
// FIFO nobody writes to, a socket, consoles and ports. Each is refused at
// once as a file that cannot be opened; none keeps a call busy or blocked
// (CTest's time limit on this program would end it).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "tests/support/hex_files.h"
#include "tests/support/library.h"

namespace {

using tarvek::test::library;
using tarvek::test::temp_path;

// The special files of this system that a host could be handed.
std::vector<std::string> special_files() {
#if defined(_WIN32)
    // The FIFO is made by the build's test fixture (Windows programs cannot).
    return {"Z:\\dev\\zero", "Z:\\dev\\full", "Z:\\dev\\null", "NUL", "CON", "CONIN$", "COM1",
            "\\\\.\\pipe\\tarvek-no-such-pipe", TARVEK_TEST_FIFO};
#else
    const std::string fifo = temp_path("fifo");
    unlink(fifo.c_str());
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
    const std::string socket_path = temp_path("socket");
    unlink(socket_path.c_str());
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << socket_path;
    return {"/dev/zero", "/dev/full", "/dev/null", "/dev/urandom", "/dev/tty", fifo, socket_path};
#endif
}

TEST(SpecialFiles, ReadersRefuseThemAtOnce) {
    std::uint8_t image[0x100] = {};
    for (const std::string& name : special_files()) {
        SCOPED_TRACE(name);
        std::uint32_t lowest = 0, highest = 0, start = 0;
        EXPECT_EQ(library().readhexfiletobuffer(name.c_str(), image, 0, 0xFF, &lowest, &highest), 2);
        EXPECT_EQ(library().readhexfilestartaddress(name.c_str(), &start), 2);
        EXPECT_EQ(library().readhexfilechecksum(name.c_str(), 0, 0xFFFFFFFF), 0u);
        EXPECT_EQ(library().readhexfilechecksum32(name.c_str(), 0, 0xFFFFFFFF), 0u);
    }
}

TEST(SpecialFiles, WritersRefuseThemAndWriteNothing) {
    // Large enough to fill a pipe's buffer: a writer that took the FIFO
    // would block with nobody reading.
    const std::vector<std::uint8_t> image(0x100000, 0x5A);
    for (const std::string& name : special_files()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(library().writehexfilefrombuffer(name.c_str(), image.data(), 0, 0x100000, 0xFF), 1);
        EXPECT_EQ(library().writehexfilefrombuffer(name.c_str(), image.data(), 0, 16, 0xFF), 1);
        EXPECT_EQ(library().writehexfilestartaddress(name.c_str(), 0x08000000), 1);
    }
}

}  // namespace
