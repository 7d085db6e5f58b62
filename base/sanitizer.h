// sanitizer.h: whether the build has AddressSanitizer, told alike by both compilers. gcc defines
// __SANITIZE_ADDRESS__; clang (the fuzz build) tells it only through __has_feature. The sanitizer
// keeps its shadow memory in the address space, so the bound of matching's memory is off there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define NIVARO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIVARO_ASAN 1
#endif
#endif
#ifndef NIVARO_ASAN
#define NIVARO_ASAN 0
#endif
