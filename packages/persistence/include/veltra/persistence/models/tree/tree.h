#pragma once
// A small rooted tree, generic over the value held in each node. Children keep insertion order; every search walks
// depth first in pre-order and stops at the first match. Nodes are shared objects: operations hand out the live
// nodes, so a change made through a returned node shows in the tree.

#include <concepts>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/platform/json/nesting.h"

namespace veltra::persistence {

enum class TreeTraversalMode { preOrder, postOrder, levelOrder };

// "TreeTraversalMode." and the member's name.
std::string toString(TreeTraversalMode mode);

// A tree or node JSON text could not be read: names the type read ("Tree" or "TreeNode"), the key and the object
// in which the failure arose.
class TreeJsonError : public std::runtime_error {
 public:
  TreeJsonError(std::string typeName, std::string key, nlohmann::ordered_json object, const std::string& cause);
  const std::string& typeName() const { return typeName_; }
  const std::string& key() const { return key_; }
  const nlohmann::ordered_json& object() const { return object_; }

 private:
  std::string typeName_;
  std::string key_;
  nlohmann::ordered_json object_;
};

namespace detail {

// The object with its lists and maps left empty, for an error about a value too deep to copy whole.
inline nlohmann::ordered_json shallowCopy(const nlohmann::ordered_json& json) {
  if (json.is_array()) return nlohmann::ordered_json::array();
  if (!json.is_object()) return json;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (auto it = json.begin(); it != json.end(); ++it) {
    const auto& v = it.value();
    out[it.key()] = v.is_array() ? nlohmann::ordered_json::array() : v.is_object() ? nlohmann::ordered_json::object() : v;
  }
  return out;
}

// Reading recurses once per node: deeper input is refused before it starts.
inline void checkTreeNesting(const nlohmann::ordered_json& json, const char* typeName, const char* key) {
  if (platform::json::valueTooDeep(json)) {
    throw TreeJsonError(typeName, key, shallowCopy(json),
                        "the value is nested deeper than " + std::to_string(platform::json::kMaxNesting) + " levels");
  }
}

template <typename T>
std::string treeDataText(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return value;
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    return std::to_string(value);
  } else if constexpr (requires { { value.toString() } -> std::convertible_to<std::string>; }) {
    return value.toString();
  } else {
    std::ostringstream out;
    out << value;
    return out.str();
  }
}

}  // namespace detail

template <typename T>
class TreeNode;

template <typename T>
using TreeNodePtr = std::shared_ptr<TreeNode<T>>;

template <typename T>
class TreeNode {
 public:
  using ElementWriter = std::function<nlohmann::ordered_json(const T&)>;
  // Receives the value under "data"; a discarded value stands for a missing key.
  using ElementReader = std::function<T(const nlohmann::ordered_json&)>;

  TreeNode(T data, std::vector<TreeNodePtr<T>> children) : data(std::move(data)), children(std::move(children)) {}

  // A node without children.
  static TreeNodePtr<T> init(T data) { return std::make_shared<TreeNode<T>>(std::move(data), std::vector<TreeNodePtr<T>>{}); }

  T data;
  std::vector<TreeNodePtr<T>> children;

  bool hasChildren() const { return !children.empty(); }

  nlohmann::ordered_json toJson(const ElementWriter& writer) const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["data"] = writer(data);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& child : children) list.push_back(child->toJson(writer));
    out["children"] = std::move(list);
    return out;
  }

  static TreeNodePtr<T> fromJson(const nlohmann::ordered_json& json, const ElementReader& reader) {
    detail::checkTreeNesting(json, "TreeNode", "children");
    return read(json, reader);
  }

  // fromJson of a value whose nesting was checked.
  static TreeNodePtr<T> read(const nlohmann::ordered_json& json, const ElementReader& reader) {
    if (!json.is_object()) throw TreeJsonError("TreeNode", "data", json, "a node must be a JSON object");
    auto dataIt = json.find("data");
    const nlohmann::ordered_json data = dataIt == json.end() ? nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded) : *dataIt;
    std::optional<T> value;
    try {
      value.emplace(reader(data));
    } catch (const TreeJsonError&) {
      throw;
    } catch (const std::exception& e) {
      throw TreeJsonError("TreeNode", "data", json, e.what());
    }
    auto childrenIt = json.find("children");
    if (childrenIt == json.end()) throw TreeJsonError("TreeNode", "children", json, "the key is missing");
    if (!childrenIt->is_array()) throw TreeJsonError("TreeNode", "children", json, "the value is not a list");
    std::vector<TreeNodePtr<T>> children;
    children.reserve(childrenIt->size());
    for (const auto& child : *childrenIt) {
      if (!child.is_object()) throw TreeJsonError("TreeNode", "children", json, "a child is not a JSON object");
      children.push_back(read(child, reader));
    }
    return std::make_shared<TreeNode<T>>(std::move(*value), std::move(children));
  }

  // The node's subtree: one line per node, "|", 2 x level - 1 hyphens below the top, the value; each child's block
  // is followed by one more line break.
  std::string toString() const { return text(0); }

  std::string text(int level) const {
    std::string out = "|";
    if (level >= 1) out.append(static_cast<std::size_t>(2 * level - 1), '-');
    out += detail::treeDataText(data);
    out += '\n';
    for (const auto& child : children) {
      out += child->text(level + 1);
      out += '\n';
    }
    return out;
  }
};

// One item of a traversal: the depth below the start node, the node and the node it was reached from.
template <typename T>
struct TreeTraversalItem {
  int level = 0;
  TreeNodePtr<T> node;
  TreeNodePtr<T> parent;  // null for the start node
};

// A lazy walk over a tree; each iteration (begin) walks the tree again in its state at that time.
template <typename T>
class TreeTraversal {
 public:
  TreeTraversal(TreeNodePtr<T> root, TreeTraversalMode mode) : root_(std::move(root)), mode_(mode) {}

  class Walker {
   public:
    Walker(TreeNodePtr<T> root, TreeTraversalMode mode) : mode_(mode) {
      if (!root) return;
      if (mode_ == TreeTraversalMode::levelOrder) {
        queue_.push_back({0, root, nullptr});
      } else {
        stack_.push_back({{0, root, nullptr}, 0});
      }
    }

    // The next item, or nothing when the walk is over. Children lists are read only when the walk moves on.
    std::optional<TreeTraversalItem<T>> next() {
      switch (mode_) {
        case TreeTraversalMode::preOrder: return nextPreOrder();
        case TreeTraversalMode::postOrder: return nextPostOrder();
        case TreeTraversalMode::levelOrder: return nextLevelOrder();
      }
      return std::nullopt;
    }

   private:
    struct Frame {
      TreeTraversalItem<T> item;
      std::size_t nextChild;
    };

    std::optional<TreeTraversalItem<T>> nextPreOrder() {
      if (!started_) {
        started_ = true;
        if (stack_.empty()) return std::nullopt;
        return stack_.back().item;
      }
      while (!stack_.empty()) {
        Frame& top = stack_.back();
        const auto& children = top.item.node->children;
        if (top.nextChild < children.size()) {
          TreeTraversalItem<T> child{top.item.level + 1, children[top.nextChild], top.item.node};
          ++top.nextChild;
          stack_.push_back({child, 0});
          return child;
        }
        stack_.pop_back();
      }
      return std::nullopt;
    }

    std::optional<TreeTraversalItem<T>> nextPostOrder() {
      while (!stack_.empty()) {
        Frame& top = stack_.back();
        const auto& children = top.item.node->children;
        if (top.nextChild < children.size()) {
          TreeTraversalItem<T> child{top.item.level + 1, children[top.nextChild], top.item.node};
          ++top.nextChild;
          stack_.push_back({child, 0});
          continue;
        }
        TreeTraversalItem<T> done = top.item;
        stack_.pop_back();
        return done;
      }
      return std::nullopt;
    }

    std::optional<TreeTraversalItem<T>> nextLevelOrder() {
      if (last_) {
        for (const auto& child : last_->node->children) queue_.push_back({last_->level + 1, child, last_->node});
        last_.reset();
      }
      if (queue_.empty()) return std::nullopt;
      last_ = queue_.front();
      queue_.pop_front();
      return last_;
    }

    TreeTraversalMode mode_;
    bool started_ = false;
    std::vector<Frame> stack_;
    std::deque<TreeTraversalItem<T>> queue_;
    std::optional<TreeTraversalItem<T>> last_;
  };

  class iterator {
   public:
    using value_type = TreeTraversalItem<T>;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(std::shared_ptr<Walker> walker) : walker_(std::move(walker)) { advance(); }
    const TreeTraversalItem<T>& operator*() const { return *current_; }
    const TreeTraversalItem<T>* operator->() const { return &*current_; }
    iterator& operator++() {
      advance();
      return *this;
    }
    bool operator==(const iterator& other) const { return !current_ && !other.current_; }

   private:
    void advance() { current_ = walker_ ? walker_->next() : std::nullopt; }
    std::shared_ptr<Walker> walker_;
    std::optional<TreeTraversalItem<T>> current_;
  };

  Walker walker() const { return Walker(root_, mode_); }
  iterator begin() const { return iterator(std::make_shared<Walker>(root_, mode_)); }
  iterator end() const { return iterator(); }

 private:
  TreeNodePtr<T> root_;
  TreeTraversalMode mode_;
};

// A tree with a single root.
template <typename T>
class Tree {
 public:
  using ElementWriter = typename TreeNode<T>::ElementWriter;
  using ElementReader = typename TreeNode<T>::ElementReader;

  // A tree of one root node holding the value type's default.
  Tree() : root_(TreeNode<T>::init(T{})) {}
  explicit Tree(TreeNodePtr<T> root) : root_(std::move(root)) {
    if (!root_) throw std::invalid_argument("A tree needs a root node");
  }

  const TreeNodePtr<T>& root() const { return root_; }

  // The first node in pre-order whose data equals the value, the root included.
  TreeNodePtr<T> getNode(const T& value) const {
    return search(root_, [&](const TreeNodePtr<T>& n) { return n->data == value; }, {}, {});
  }

  // The parent of the first non-root node in pre-order whose data equals the value.
  TreeNodePtr<T> getParentNode(const T& value) const {
    return search(root_, {}, {}, [&](const TreeNodePtr<T>& parent, const TreeNodePtr<T>& child) {
      return child->data == value ? parent : nullptr;
    });
  }

  // Appends a new leaf under the first node holding the parent value; null when no node holds it.
  TreeNodePtr<T> addNode(const T& parentValue, T value) {
    return addTreeNode(parentValue, TreeNode<T>::init(std::move(value)));
  }

  // Appends the given node itself, with its subtree, under the first node holding the parent value.
  TreeNodePtr<T> addTreeNode(const T& parentValue, TreeNodePtr<T> node) {
    return search(
        root_, [&](const TreeNodePtr<T>& n) { return n->data == parentValue; },
        [&](const TreeNodePtr<T>& n) {
          n->children.push_back(node);
          return node;
        },
        {});
  }

  // Detaches the first non-root node in pre-order holding the value and gives it back with its subtree.
  TreeNodePtr<T> removeNode(const T& value) {
    return search(root_, {}, {}, [&](const TreeNodePtr<T>& parent, const TreeNodePtr<T>& child) -> TreeNodePtr<T> {
      if (!(child->data == value)) return nullptr;
      auto& list = parent->children;
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == child) {
          TreeNodePtr<T> removed = *it;
          list.erase(it);
          return removed;
        }
      }
      return nullptr;
    });
  }

  TreeTraversal<T> treeTraversal(TreeTraversalMode mode) const { return TreeTraversal<T>(root_, mode); }

  nlohmann::ordered_json toJson(const ElementWriter& writer) const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["_root"] = root_->toJson(writer);
    return out;
  }

  static Tree fromJson(const nlohmann::ordered_json& json, const ElementReader& reader) {
    detail::checkTreeNesting(json, "Tree", "_root");
    if (!json.is_object()) throw TreeJsonError("Tree", "_root", json, "a tree must be a JSON object");
    auto it = json.find("_root");
    if (it == json.end()) throw TreeJsonError("Tree", "_root", json, "the key is missing");
    if (!it->is_object()) throw TreeJsonError("Tree", "_root", json, "the root is not a JSON object");
    return Tree(TreeNode<T>::read(*it, reader));
  }

  std::string toString() const { return root_->toString(); }

  // Trees compare by content: equal data in every node and the same shape, children in order. Rows hold their tree
  // by value and compare by value, so a row read twice from one stored row is the same row (a query stream does not
  // report it as changed). Nodes themselves are compared by identity wherever the tree's operations look for one.
  bool operator==(const Tree& other) const { return sameContent(root_, other.root_); }

 private:
  using StopTest = std::function<bool(const TreeNodePtr<T>&)>;
  using StopAction = std::function<TreeNodePtr<T>(const TreeNodePtr<T>&)>;
  using ChildVisit = std::function<TreeNodePtr<T>(const TreeNodePtr<T>&, const TreeNodePtr<T>&)>;

  // Depth-first search from a node: the stop test sees nodes in pre-order, the child visit every (parent, child) pair
  // in the same order but never the start node itself.
  static TreeNodePtr<T> search(const TreeNodePtr<T>& node, const StopTest& stop, const StopAction& action,
                               const ChildVisit& visit) {
    if (stop && stop(node)) return action ? action(node) : node;
    // A visit may remove a child, so walk a snapshot of the list.
    const std::vector<TreeNodePtr<T>> children = node->children;
    for (const auto& child : children) {
      if (visit) {
        if (auto found = visit(node, child)) return found;
      }
      if (auto found = search(child, stop, action, visit)) return found;
    }
    return nullptr;
  }

  static bool sameContent(const TreeNodePtr<T>& a, const TreeNodePtr<T>& b) {
    if (a == b) return true;
    if (!(a->data == b->data) || a->children.size() != b->children.size()) return false;
    for (std::size_t i = 0; i < a->children.size(); ++i) {
      if (!sameContent(a->children[i], b->children[i])) return false;
    }
    return true;
  }

  TreeNodePtr<T> root_;
};

// The kinds of folder-hierarchy rule that a change can break.
enum class TreeHierarchyNodeViolationsTypes { duplicatedNodeDataWithSameParentNode, duplicatedNodeDataInSameBranch };

// "TreeHierarchyNodeViolationsTypes." and the member's name.
std::string debugName(TreeHierarchyNodeViolationsTypes kind);
// "Duplicated node data within the children of the same node" / "Duplicated node data in the same branch".
std::string toString(TreeHierarchyNodeViolationsTypes kind);

// A change to a folder hierarchy broke one of its rules.
class TreeHierarchyNodeViolations : public std::runtime_error {
 public:
  explicit TreeHierarchyNodeViolations(TreeHierarchyNodeViolationsTypes kind);
  static TreeHierarchyNodeViolations duplicatedNodeDataWithSameParentNode() {
    return TreeHierarchyNodeViolations(TreeHierarchyNodeViolationsTypes::duplicatedNodeDataWithSameParentNode);
  }
  TreeHierarchyNodeViolationsTypes type() const { return type_; }

  // The text shown to the user for the locale's language (English when none is set): Portuguese for "pt", English
  // for "en"; any other language fails as the dossier's text lookup does.
  std::string l10nErrorMessage(const std::optional<std::string>& languageCode) const;

 private:
  TreeHierarchyNodeViolationsTypes type_;
};

}  // namespace veltra::persistence
