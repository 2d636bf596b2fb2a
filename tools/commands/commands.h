// The functions that run the tool's commands, one file each.
#pragma once

#include "tools/cli/command.h"

namespace tarvek::cli {

int run_info(const Context& context, const Arguments& arguments);
int run_verify(const Context& context, const Arguments& arguments);
int run_checksum(const Context& context, const Arguments& arguments);
int run_read(const Context& context, const Arguments& arguments);
int run_write(const Context& context, const Arguments& arguments);
int run_diff(const Context& context, const Arguments& arguments);
int run_merge(const Context& context, const Arguments& arguments);
int run_convert(const Context& context, const Arguments& arguments);
int run_log(const Context& context, const Arguments& arguments);
int run_progress(const Context& context, const Arguments& arguments);
int run_version(const Context& context, const Arguments& arguments);

}  // namespace tarvek::cli
