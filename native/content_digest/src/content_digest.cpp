#include "content_digest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kChunk = 65536;

const char* errorText(int error, char* buffer, std::size_t size) {
  // The GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(error, buffer, size);
  return text ? text : "";
}

}  // namespace

extern "C" char* sha256_file_native(const char* path) {
  if (!path) return nullptr;
  std::printf("Native: Opening %s\n", path);
  FILE* file = std::fopen(path, "rb");
  if (!file) {
    int error = errno;
    char buffer[256] = {0};
    std::printf("Native Error: Failed to open. errno=%d (%s)\n", error, errorText(error, buffer, sizeof buffer));
    return nullptr;
  }
  auto* chunk = static_cast<unsigned char*>(std::malloc(kChunk));
  if (!chunk) {
    std::fclose(file);
    return nullptr;
  }
  std::printf("Native: Using OpenSSL EVP (Hardware Accelerated)\n");
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(context);
    std::free(chunk);
    std::fclose(file);
    return nullptr;
  }
  bool ok = true;
  for (;;) {
    std::size_t n = std::fread(chunk, 1, kChunk, file);
    if (n == 0) break;
    if (EVP_DigestUpdate(context, chunk, n) != 1) {
      ok = false;
      break;
    }
  }
  // A read error is not the end of the file: the digest of a truncated read would name the wrong content.
  if (std::ferror(file)) ok = false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (ok && EVP_DigestFinal_ex(context, digest, &length) != 1) ok = false;
  EVP_MD_CTX_free(context);
  std::free(chunk);
  std::fclose(file);
  if (!ok || length != 32) return nullptr;
  auto* text = static_cast<char*>(std::malloc(65));
  if (!text) return nullptr;
  static const char kHex[] = "0123456789abcdef";
  for (unsigned i = 0; i < 32; ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 0xf];
  }
  text[64] = '\0';
  return text;
}

extern "C" void free_sha256_string(char* text) { std::free(text); }
