#pragma once
// libstdc++ before 13 calls its own deprecated std::get_temporary_buffer from std::stable_sort, stable_partition
// and inplace_merge without silencing the warning, and clang from 18 on reports it at every use of those
// algorithms in our code. Its header is read here first, with that one warning off for its own lines only: the
// state of a warning follows the place of the text it is about, so uses of deprecated names anywhere else are still
// reported. The clang precompiled headers include this file before any other (cmake/Veltra.cmake).

#include <version>

#if defined(__clang__) && defined(_GLIBCXX_RELEASE) && _GLIBCXX_RELEASE < 13
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
#include <bits/stl_tempbuf.h>
#pragma clang diagnostic pop
#endif
