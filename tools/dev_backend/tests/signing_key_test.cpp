#include <fstream>

#include "support.h"

namespace veltra::dev_backend::test {
namespace {

std::string jwkModulusOf(const testing::DevBackendProcess& process) {
  httplib::Client c("127.0.0.1", process.port());
  c.set_read_timeout(15, 0);
  auto r = c.Get("/idp/jwks");
  if (!r || r->status != 200) return "no key set";
  return json::parse(r->body)["keys"][0]["n"].get<std::string>();
}

struct Folder {
  std::string path = testing::freshDataDir("signing-key");
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string write(const std::string& name, const std::string& text) const {
    auto file = path + "/" + name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
};

TEST(SigningKeyTest, StandInsOfOneProcessShareTheirKeyAndAGivenKeyIsTakenOnlyByAFreshDataFolder) {
  Folder a, b, keys;
  testing::DevBackendProcess first(a.path, {"--quiet"});
  testing::DevBackendProcess second(b.path, {"--quiet"});
  first.start();
  second.start();
  auto shared = jwkModulusOf(first);
  EXPECT_EQ(jwkModulusOf(second), shared);

  // A key given on the command line reaches a new data folder; the key the folder holds then stays through a
  // restart with another one.
  auto given = RsaKey::generate();
  Folder c;
  testing::DevBackendProcess third(c.path, {"--quiet", "--signing-key", keys.write("given.pem", given.privatePem())});
  third.start();
  EXPECT_EQ(jwkModulusOf(third), given.publicJwk()["n"].get<std::string>());
  EXPECT_NE(jwkModulusOf(third), shared);
  ASSERT_EQ(third.stop(), 0);
  testing::DevBackendProcess again(c.path, {"--quiet", "--signing-key", keys.write("other.pem", RsaKey::generate().privatePem())});
  again.start();
  EXPECT_EQ(jwkModulusOf(again), given.publicJwk()["n"].get<std::string>());
}

TEST(SigningKeyTest, AFileThatIsNoReadableKeyStopsTheStart) {
  Folder keys;
  for (const auto& file : {keys.write("garbage.pem", "-----BEGIN PRIVATE KEY-----\nnot a key\n"), keys.path + "/missing.pem"}) {
    SCOPED_TRACE(file);
    Folder data;
    testing::DevBackendProcess process(data.path, {"--quiet", "--signing-key", file});
    EXPECT_THROW(process.start(), std::runtime_error);
    EXPECT_FALSE(process.running());
  }
}

}  // namespace
}  // namespace veltra::dev_backend::test
