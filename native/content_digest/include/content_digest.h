#pragma once
// SHA-256 of a file, streamed, for callers that load this library by name.

#ifdef __cplusplus
extern "C" {
#endif

// The digest as 64 lower-case hexadecimal characters and a NUL, or null when the file cannot be opened or read
// to its end, memory runs out or the digest fails. Release the result with free_sha256_string.
char* sha256_file_native(const char* path);
// Frees a result of sha256_file_native; null is ignored.
void free_sha256_string(char* text);

#ifdef __cplusplus
}
#endif
