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

// Edits of an image, and what looks at one range of it.
int run_fill(const Context& context, const Arguments& arguments);
int run_crop(const Context& context, const Arguments& arguments);
int run_exclude(const Context& context, const Arguments& arguments);
int run_offset(const Context& context, const Arguments& arguments);
int run_patch(const Context& context, const Arguments& arguments);
int run_split(const Context& context, const Arguments& arguments);
int run_crc(const Context& context, const Arguments& arguments);
int run_dump(const Context& context, const Arguments& arguments);
// crop's work, which exclude shares: keep_inside false leaves the ranges out.
int run_range_edit(const Context& context, const Arguments& arguments, bool keep_inside);

}  // namespace tarvek::cli
