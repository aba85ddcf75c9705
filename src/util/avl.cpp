/*
 * Insertion and deletion descend recursively by the caller's comparison, then relink and rebalance
 * each subtree on the way back up, so a caller must store the returned root. The searches and the
 * walk-while loop rely on the same ordering, and a tree must therefore be used with one consistent
 * comparison throughout. Nodes of all trees in a run come from one pool in NodePoolState, made
 * with the first node and destroyed with the last. The data pointers stay the caller's: they are
 * handed to a release callback where one is given, and otherwise just dropped.
 */
#include "util/avl.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "util/MemoryPools.h"
#include "util/c-memory.h"
#include "util/RunState.h"

namespace {

// nodesInUse counts the nodes of all trees together, so the pool goes only when every tree is
// empty; the destructor covers trees that still hold nodes when the run ends.
struct NodePoolState {
  MemPool* nodePool = nullptr;
  size_t nodesInUse = 0;
  ~NodePoolState() { MemoryPools::destroyPool(nodePool); }
};
NodePoolState& nodePoolState() { return runPart<NodePoolState>(); }

AvlNode* newNode(void* data) {
  if (!nodePoolState().nodePool) nodePoolState().nodePool = mem_pool_create();
  AvlNode* node = static_cast<AvlNode*>(mem_pool_alloc(nodePoolState().nodePool, sizeof(AvlNode)));
  ++nodePoolState().nodesInUse;
  node->height = 1;
  node->data = data;
  return node;
}

int32_t heightOf(const AvlNode* node) { return node ? node->height : 0; }

// Reads only the heights stored in the two children, so these must be right already: callers work
// from the bottom up.
void updateHeight(AvlNode* node) {
  int32_t left = heightOf(node->left);
  int32_t right = heightOf(node->right);
  node->height = 1 + (left > right ? left : right);
}

void writeError(const char* text, size_t length) {
  ssize_t written = write(STDERR_FILENO, text, length);
  (void)written;
}

[[noreturn]] void illegalRotation(const char* text, size_t length) {
  AvlErrorHandling& handling = avl_error_handling();
  if (handling.handler != nullptr) {
    // The handler runs before anything is written, so one that does not return leaves both
    // messages out.
    handling.handler(1, handling.argument);
    writeError(text, length);
    static const char after[] = "Not supposed to pass exit()...\n";
    writeError(after, sizeof after - 1);
    std::exit(1);
  }
  writeError(text, length);
  std::exit(1);
}

// After the right side lost height (or the left side gained it).
AvlNode* rebalanceLeftHeavy(AvlNode* node, bool singleOnEqual) {
  updateHeight(node);
  if (heightOf(node->left) <= heightOf(node->right) + 1) return node;
  AvlNode* left = node->left;
  // An insertion that unbalances node leaves its left child with unequal sides, so equality
  // matters only after a deletion, where a single rotation is required. Take a right side of
  // height 1 and a left child whose sides are both 2: a double rotation could leave that child
  // with sides of 2 and 0.
  bool single = singleOnEqual ? heightOf(left->left) >= heightOf(left->right)
                              : heightOf(left->left) > heightOf(left->right);
  if (!single) {
    // The inner grandchild is the tall one, and rotating node alone would only move it across.
    // With 3 above 1 above 2, this step gives 3 above 2 above 1, and the right rotation then puts
    // 2 on top.
    node->left = avl_rotate_left(left);
    updateHeight(node);
  }
  return avl_rotate_right(node);
}

// After the left side lost height (or the right side gained it).
AvlNode* rebalanceRightHeavy(AvlNode* node, bool singleOnEqual) {
  updateHeight(node);
  if (heightOf(node->right) <= heightOf(node->left) + 1) return node;
  AvlNode* right = node->right;
  bool single = singleOnEqual ? heightOf(right->right) >= heightOf(right->left)
                              : heightOf(right->right) > heightOf(right->left);
  if (!single) {
    node->right = avl_rotate_right(right);
    updateHeight(node);
  }
  return avl_rotate_left(node);
}

}  // namespace

AvlErrorHandling& avl_error_handling() { return runPart<AvlErrorHandling>(); }

AvlNode* avl_rotate_left(AvlNode* node) {
  if (!node || !node->right) {
    static const char text[] = "Illegal left rotation: unexpected NULL\n";
    illegalRotation(text, sizeof text - 1);
  }
  // The middle subtree changes parent but keeps its place in the order: 1 with right child 3,
  // whose left child is 2, becomes 3 with left child 1, whose right child is 2.
  AvlNode* root = node->right;
  node->right = root->left;
  root->left = node;
  // node now lies below root, so its height has to be settled first.
  updateHeight(node);
  updateHeight(root);
  return root;
}

AvlNode* avl_rotate_right(AvlNode* node) {
  if (!node || !node->left) {
    static const char text[] = "Illegal right rotation: unexpected NULL\n";
    illegalRotation(text, sizeof text - 1);
  }
  AvlNode* root = node->left;
  node->left = root->right;
  root->right = node;
  updateHeight(node);
  updateHeight(root);
  return root;
}

void* avl_leftmost_data(AvlNode* root) {
  if (!root) return nullptr;
  while (root->left) root = root->left;
  return root->data;
}

void avl_free_node(AvlNode* node) {
  if (!node) return;
  MemoryPools::free(nodePoolState().nodePool, node, sizeof(AvlNode));
  if (--nodePoolState().nodesInUse == 0) {
    MemoryPools::destroyPool(nodePoolState().nodePool);
    // newNode tests this for null to decide whether to make a new pool.
    nodePoolState().nodePool = nullptr;
  }
}

AvlNode* avl_insert(AvlNode* root, void* data, AvlCompare compare, int* inserted) {
  if (!root) {
    if (inserted) *inserted = 1;
    return newNode(data);
  }
  int order = compare(data, root->data);
  // The tree keeps its old item and does not take data, which remains the caller's to dispose of.
  if (order == 0) {
    if (inserted) *inserted = 0;
    return root;
  }
  if (order < 0) {
    root->left = avl_insert(root->left, data, compare, inserted);
    return rebalanceLeftHeavy(root, false);
  }
  root->right = avl_insert(root->right, data, compare, inserted);
  return rebalanceRightHeavy(root, false);
}

AvlNode* avl_delete(AvlNode* root, const void* key, AvlCompare compare, AvlRelease release,
                    void* context, int* found) {
  if (!root) {
    if (found) *found = 0;
    return nullptr;
  }
  int order = compare(key, root->data);
  // Removing on one side can only make the other too tall, so the rebalancing looks at the
  // opposite side from the descent.
  if (order > 0) {
    root->right = avl_delete(root->right, key, compare, release, context, found);
    return rebalanceLeftHeavy(root, true);
  }
  if (order < 0) {
    root->left = avl_delete(root->left, key, compare, release, context, found);
    return rebalanceRightHeavy(root, true);
  }
  if (found) *found = 1;
  // key is not compared again after this, so it may point into the very item being released.
  if (release) release(root->data, context);
  if (!root->right || !root->left) {
    AvlNode* child = root->right ? root->right : root->left;
    avl_free_node(root);
    return child;
  }
  // With two children, the next larger item moves into this node and its old node is removed from
  // the right subtree. Deleting 2 from 1, 2, 3 puts 3 here and frees the node that held 3. The
  // inner call gets no release because that item stays in the tree.
  root->data = avl_leftmost_data(root->right);
  root->right = avl_delete(root->right, root->data, compare, nullptr, nullptr, nullptr);
  return rebalanceLeftHeavy(root, true);
}

AvlNode* avl_delete_found(AvlNode* root, const void* key, AvlCompare compare, int* found) {
  return avl_delete(root, key, compare, nullptr, nullptr, found);
}

AvlNode* avl_delete_release(AvlNode* root, const void* key, AvlCompare compare,
                            AvlRelease release, void* context) {
  return avl_delete(root, key, compare, release, context, nullptr);
}

AvlNode* avl_remove_if(AvlNode* root, AvlTest predicate, void* context, AvlCompare compare) {
  void* item = avl_leftmost_data(root);
  while (item) {
    // Looked up before the deletion, which may free or refill nodes, and by comparison from the
    // root, so no node pointer is held across a rotation.
    void* successor = avl_find_above(root, item, compare);
    // The predicate must leave the item intact even when selecting it, since avl_delete still
    // compares against it.
    if (predicate(item, context)) root = avl_delete(root, item, compare, nullptr, nullptr, nullptr);
    item = successor;
  }
  return root;
}

void avl_walk(AvlNode* root, AvlVisitor visitor, void* context) {
  if (!root) return;
  avl_walk(root->left, visitor, context);
  // The right child is read after the visit, so the visitor must not free nodes of this tree or
  // reshape it.
  visitor(root->data, context);
  avl_walk(root->right, visitor, context);
}

int avl_walk_while(AvlNode* root, AvlTest visitor, void* context) {
  if (!root) return 1;
  if (!avl_walk_while(root->left, visitor, context)) return 0;
  if (!visitor(root->data, context)) return 0;
  return avl_walk_while(root->right, visitor, context);
}

void* avl_find_above(AvlNode* root, const void* key, AvlCompare compare) {
  void* best = nullptr;
  while (root) {
    // Equality goes right, so the result is strictly greater than key, which need not be in the
    // tree. In 1, 3, 5 with 3 at the root, key 3 yields 5 and key 5 yields null.
    if (compare(key, root->data) < 0) {
      best = root->data;
      root = root->left;
    } else {
      root = root->right;
    }
  }
  return best;
}

void* avl_find_below(AvlNode* root, const void* key, AvlCompare compare) {
  void* best = nullptr;
  while (root) {
    if (compare(key, root->data) > 0) {
      best = root->data;
      root = root->right;
    } else {
      root = root->left;
    }
  }
  return best;
}

void* avl_find_at_or_below(AvlNode* root, const void* key, AvlCompare compare) {
  void* best = nullptr;
  while (root) {
    int order = compare(key, root->data);
    if (order == 0) return root->data;
    // Each smaller item met on the way down is closer to key than the one before, so the last one
    // wins: in 1, 3, 5, key 4 yields 3.
    if (order > 0) {
      best = root->data;
      root = root->right;
    } else {
      root = root->left;
    }
  }
  return best;
}

void* avl_find_at_or_above(AvlNode* root, const void* key, AvlCompare compare) {
  void* best = nullptr;
  while (root) {
    int order = compare(key, root->data);
    if (order == 0) return root->data;
    if (order < 0) {
      best = root->data;
      root = root->left;
    } else {
      root = root->right;
    }
  }
  return best;
}

AvlNode* avl_free_tree(AvlNode* root, AvlRelease release, void* context) {
  if (!root) return nullptr;
  // Both subtrees go before the node that links to them; no rebalancing or comparison takes place,
  // so release may destroy the items.
  avl_free_tree(root->left, release, context);
  avl_free_tree(root->right, release, context);
  if (release) release(root->data, context);
  avl_free_node(root);
  return nullptr;
}

size_t avl_node_size() { return sizeof(AvlNode); }

void avl_make_node_pool_part() { (void)nodePoolState(); }

AvlNode* avl_root(const void* holder) {
  if (!holder) return nullptr;
  AvlNode* root;
  // Copying the bytes avoids reading the holder through an unrelated pointer type.
  std::memcpy(&root, holder, sizeof root);
  return root;
}
