#pragma once
// Whether the sender of a transaction may make every write it holds, judged as the devices judge their own user:
// each row is traced to the artifact it belongs to (its artifact coordinate), and a change asks edit on it, a
// permission row share, and a user, role, group or module permission the administrator. The rights are those the
// club held before the transaction, so a transaction cannot grant itself what it then uses.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace veltra::platform::sql {
class Connection;
}

namespace veltra::dev_backend {

// A write its sender may not make: the whole transaction is refused. The text names the table, the artifact's
// coordinate and the right that is missing, never a value.
class RightsRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace rights {
inline constexpr int view = 1, edit = 2, share = 4, all = view | edit | share;
// A stored permission set ({"digest", "value": [...]} or a bare list of "VIEW", "EDIT", "SHARE") as bits.
int parsePermissions(const std::string& jsonText);
}  // namespace rights

class TransactionRights {
 public:
  // `tenant` is the tenant's file with the control file attached as "ctl", inside the transaction's SQL
  // transaction.
  TransactionRights(platform::sql::Connection& tenant, std::int64_t tenantId, std::int64_t senderId);

  // Before any operation is applied: the rows that the operations change or delete, as they stand.
  void beforeApplying(const nlohmann::json& operations);
  // Once all are applied, before the commit: the rows inserted or changed, as they now stand. Throws
  // RightsRefusal; otherwise keeps who created each new coordinate.
  void afterApplying(const nlohmann::json& operations);

 private:
  struct Artifact {
    std::int64_t coordinate = 0;  // 0: the row leads to none, and only `owned` lets the sender change it
    bool owned = false;  // the artifact's own row names the sender as its owner (a per-user record: its user)
  };
  struct PermissionRow {
    std::int64_t coordinate = 0;
    std::string targetType;  // upper case without underscores: USER, ROLE, USERINROLE, GROUP, ROLEINGROUP, ALL
    std::optional<std::int64_t> targetId;
    int rights = 0;
  };
  struct Requirement {
    std::size_t operation = 0;
    std::string table;
    std::vector<Artifact> artifacts;
  };

  std::vector<Artifact> artifactsOfRow(const std::string& table, const nlohmann::json& key, int depth = 0);
  std::vector<Artifact> artifactsOfRoot(const std::string& table, const std::string& where,
                                        const std::vector<nlohmann::json>& values, int depth);
  std::vector<Artifact> artifactsOfDesignedRows(const std::string& table, int depth);
  bool administrator(std::int64_t userId);
  std::optional<std::int64_t> userOfRecord(const std::string& table, const nlohmann::json& key);
  std::optional<PermissionRow> permissionRow(std::int64_t id);
  std::vector<PermissionRow> rowsBefore(std::int64_t coordinate);
  int heldOn(std::int64_t coordinate);
  bool mayEdit(const Artifact& artifact);
  bool coordinateExists(std::int64_t coordinate);
  void checkPermissionWrite(std::size_t index, const nlohmann::json& op, const std::optional<PermissionRow>& before,
                            const std::optional<PermissionRow>& after);
  [[noreturn]] void refuse(std::size_t index, const std::string& table, const std::string& why) const;

  platform::sql::Connection& c_;
  std::int64_t tenantId_;
  std::int64_t sender_;
  bool admin_ = false;
  std::map<std::string, std::set<std::int64_t>> sources_;
  bool applied_ = false;
  std::set<std::int64_t> newCoordinates_;
  // Permission rows this transaction writes, as they stood before it (none: not stored).
  std::map<std::int64_t, std::optional<PermissionRow>> permissionsBefore_;
  std::map<std::int64_t, int> held_;
  // Per operation: the artifacts of the rows it changes or deletes, as they stood.
  std::vector<Requirement> required_;
  // Per reference operation: its source and destination as they stood.
  std::map<std::size_t, std::pair<std::vector<Artifact>, std::vector<Artifact>>> referencesBefore_;
  // Per-user records this transaction makes and removes (table, primary key as JSON text).
  std::vector<std::pair<std::string, std::string>> madeRecords_, removedRecords_;
};

}  // namespace veltra::dev_backend
