#include "tools/cli/image_input.h"

namespace tarvek::cli {

bool read_input_image(const HostLibrary& library, const InputFile& input, image::HexReading& reading,
                      std::string& error) {
    switch (image::read_hex_file(input.path().c_str(), reading)) {
        case image::ReadResult::ok:
            return true;
        // A file the library could not read either: it says so as it would.
        case image::ReadResult::cannot_open:
        case image::ReadResult::cannot_read:
            error = input.name() + ": " + library.message(HEXFILE_OPEN_FAILED);
            return false;
        case image::ReadResult::out_of_memory:
            break;
    }
    error = input.name() + ": out of memory";
    return false;
}

}  // namespace tarvek::cli
