// The folders a test reads built and source files from. They are defined in one generated
// object, so that no other object carries the clone's path and the compiler cache serves every
// clone. A -D of the same name (the benchmarks') takes precedence.
#pragma once

extern "C" const char kt_build_dir[];
extern "C" const char kt_source_dir[];
extern "C" const char kt_index_source[];

#ifndef KT_BUILD_DIR
#define KT_BUILD_DIR kt_build_dir
#endif
#ifndef KT_SOURCE_DIR
#define KT_SOURCE_DIR kt_source_dir
#endif
#ifndef KT_INDEX_SOURCE
#define KT_INDEX_SOURCE kt_index_source
#endif
