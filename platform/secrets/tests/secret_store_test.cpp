#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "veltra/platform/async/test_support.h"
#include "veltra/platform/secrets/secret_store.h"
#include "veltra/platform/secrets/testing/private_keyring.h"

namespace veltra::platform::secrets {
namespace {

class LibsecretStoreTest : public async::testing::LoopFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(testing::ensurePrivateKeyring()) << "no keyring daemon could be started"; }
};

TEST_F(LibsecretStoreTest, ValuesAreKeptPerKeyReplacedAndRemoved) {
  auto store = makeLibsecretStore(testing::uniqueApplication("kv"));
  EXPECT_EQ(await(store->read("sessionToken")), std::nullopt);
  await(store->write("sessionToken", "first"));
  await(store->write("sessionToken", "second"));
  await(store->write("dbEncryptionKey", "k\xc3\xa9y"));
  EXPECT_EQ(await(store->read("sessionToken")), "second");
  EXPECT_EQ(await(store->read("dbEncryptionKey")), "k\xc3\xa9y");
  await(store->remove("sessionToken"));
  await(store->remove("sessionToken"));  // removing what is gone is no failure
  EXPECT_EQ(await(store->read("sessionToken")), std::nullopt);
  EXPECT_EQ(await(store->read("dbEncryptionKey")), "k\xc3\xa9y");
}

TEST_F(LibsecretStoreTest, ClearingAllRemovesOnlyThisApplicationsEntries) {
  auto ours = makeLibsecretStore(testing::uniqueApplication("ours"));
  auto theirs = makeLibsecretStore(testing::uniqueApplication("theirs"));
  await(ours->write("userProfile", "a"));
  await(ours->write("oidc.user", "b"));
  await(theirs->write("userProfile", "c"));
  // An entry of another program in the same keyring, under another schema.
  static const SecretSchema foreign = {"org.example.Other", SECRET_SCHEMA_NONE,
                                       {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  ASSERT_TRUE(secret_password_store_sync(&foreign, SECRET_COLLECTION_DEFAULT, "other", "kept", nullptr, nullptr, "key",
                                         "userProfile", nullptr));

  await(ours->removeAll());
  EXPECT_EQ(await(ours->read("userProfile")), std::nullopt);
  EXPECT_EQ(await(ours->read("oidc.user")), std::nullopt);
  EXPECT_EQ(await(theirs->read("userProfile")), "c");
  gchar* other = secret_password_lookup_sync(&foreign, nullptr, nullptr, "key", "userProfile", nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_STREQ(other, "kept");
  secret_password_free(other);
  secret_password_clear_sync(&foreign, nullptr, nullptr, "key", "userProfile", nullptr);
}

// The store's own schema, for writing behind its back as another program would.
const SecretSchema* sessionSchema() {
  static const SecretSchema s = {"org.veltra.Session",
                                 SECRET_SCHEMA_NONE,
                                 {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

TEST_F(LibsecretStoreTest, ReadsAfterAReadAheadGetWhatItReadOnceAndEveryChangeMadeSince) {
  std::string app = testing::uniqueApplication("ahead");
  auto store = makeLibsecretStore(app);
  auto other = makeLibsecretStore(app);  // another window's store
  await(store->write("sessionToken", "one"));
  await(store->write("userProfile", "profile"));
  await(store->write("selectedTenant", "club"));
  await(store->write("dbEncryptionKey", "k\xc3\xa9y"));
  store->readAhead();
  await(store->keyringState());  // after the read-ahead, on the same worker
  // Changed behind the store's back after the read-ahead: its first read has the value read ahead, the next the
  // keyring's.
  ASSERT_TRUE(secret_password_store_sync(sessionSchema(), SECRET_COLLECTION_DEFAULT, "changed", "two", nullptr, nullptr,
                                         "application", app.c_str(), "key", "sessionToken", nullptr));
  EXPECT_EQ(await(store->read("sessionToken")), "one");
  EXPECT_EQ(await(store->read("sessionToken")), "two");
  // Changes through any store of the application are never hidden by it.
  await(other->write("userProfile", "newer"));
  EXPECT_EQ(await(store->read("userProfile")), "newer");
  await(store->remove("selectedTenant"));
  EXPECT_EQ(await(store->read("selectedTenant")), std::nullopt);
  EXPECT_EQ(await(store->read("dbEncryptionKey")), "k\xc3\xa9y");
  EXPECT_EQ(await(store->read("oidc.user")), std::nullopt);
  // Nor is a clearing of everything.
  await(store->write("clientLogLevel", "info"));
  store->readAhead();
  await(other->removeAll());
  EXPECT_EQ(await(store->read("clientLogLevel")), std::nullopt);
  EXPECT_EQ(await(store->read("sessionToken")), std::nullopt);
}

}  // namespace
}  // namespace veltra::platform::secrets
