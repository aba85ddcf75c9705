/*
 * Builds relocation-expression nodes through the object library, using a context, hooks and a
 * source position kept in one shared state. Conversions nest the builders: a null from an inner
 * call makes the outer take call release its other operands and give null as well, so one check at
 * the end is enough. The context has to be set before any building starts, and the hooks before a
 * symbol is referenced.
 */
#include "expr/ObjectExpr.h"

#include <vector>

#include "expr/SymbolWalk.h"
#include "objlib/exprlib.h"
#include "util/OrbaState.h"
#include "util/c-memory.h"

struct ObjectExprState {
  ObjectExprHooks hooks;
  ExprLibContext* context = nullptr;
  const LineInfo* sourcePosition = nullptr;
};

ObjectExprState& objectExprState() { return runPart<ObjectExprState>(); }

namespace {

void releaseAll(std::initializer_list<ExprNode*> nodes) {
  for (ExprNode* node : nodes) expr_release(node);
}

}  // namespace

bool objectNodeMade(ExprLibContext* context, int status) {
  if (status == 0) return true;
  // Only lack of memory goes to mem_out_of_memory; any other failure gives false, which the
  // builders turn into null.
  if (context && context->error == EXPR_ERR_NO_MEMORY) mem_out_of_memory();
  return false;
}

void setObjectExprHooks(const ObjectExprHooks& newHooks) { objectExprState().hooks = newHooks; }

ExprLibContext* objectExprContext() { return objectExprState().context; }
void setObjectExprContext(ExprLibContext* newContext) { objectExprState().context = newContext; }

const LineInfo* objectSourcePosition() { return objectExprState().sourcePosition; }
void setObjectSourcePosition(const LineInfo* position) { objectExprState().sourcePosition = position; }

const LineInfo* objectContextPosition(const ObjectFile* emitting) {
  // What is reported there belongs to this use: a conversion that reports is not kept
  // to be given again elsewhere.
  noteWalkContextRead();
  const ObjectExprHooks& hooks = objectExprState().hooks;
  return hooks.contextPosition ? hooks.contextPosition(emitting) : nullptr;
}

ExprNode* objectInteger(int64_t value) {
  ExprLibContext* context = objectExprState().context;
  ExprNode* node = nullptr;
  if (!context || !objectNodeMade(context, objexpr_make_integer(context, &node, value))) return nullptr;
  return node;
}

ExprNode* objectSymbolReference(Symbol* symbol) {
  const ObjectExprHooks& hooks = objectExprState().hooks;
  ExprLibContext* context = objectExprState().context;
  if (!context || !hooks.symbolReference) return nullptr;
  return hooks.symbolReference(context, symbol);
}

// With operands {a, null} the library is not called, yet a is still released. Each entry is
// released once, so a node listed twice needs two references, the second from objectShare.
ExprNode* objectTake(int32_t kind, std::initializer_list<ExprNode*> operands) {
  ExprLibContext* context = objectExprState().context;
  ExprNode* node = nullptr;
  bool complete = context != nullptr;
  for (ExprNode* operand : operands) complete = complete && operand != nullptr;
  if (complete) {
    // An initializer_list gives const elements only; the copy supplies a writable array.
    std::vector<ExprNode*> list(operands);
    if (!objectNodeMade(context, objexpr_make_operator_n(context, &node, kind, static_cast<uint32_t>(list.size()),
                                                         list.data())))
      node = nullptr;
  }
  // The new node holds its own references now; the caller's go.
  releaseAll(operands);
  return node;
}

ExprNode* objectTakeRelocation(uint32_t functionCode, ExprNode* operand) {
  ExprLibContext* context = objectExprState().context;
  ExprNode* node = nullptr;
  if (context && operand && !objectNodeMade(context, objexpr_make_deferred(context, &node, functionCode, operand)))
    node = nullptr;
  // Runs on success and failure alike, so the caller must not touch the operand afterwards.
  expr_release(operand);
  return node;
}

// Starts with 0 operands; an OBJ_if then takes three objectTakeAppend calls, in the order
// condition, then, else.
ExprNode* objectOpenOperator(int32_t kind) {
  ExprLibContext* context = objectExprState().context;
  ExprNode* node = nullptr;
  if (!context || !objectNodeMade(context, objexpr_make_operator(context, &node, kind, 0))) return nullptr;
  return node;
}

// Uses the node's own context, not the current one. After false the caller's node pointer is spent
// too, so a chain of appends must stop there.
bool objectTakeAppend(ExprNode* node, ExprNode* operand) {
  bool appended = node && operand && objectNodeMade(node->context, expr_add_operand(node, operand));
  expr_release(operand);
  if (!appended) expr_release(node);
  return appended;
}

ExprNode* objectShare(ExprNode* node) {
  if (node) ++node->ref_count;
  return node;
}

void objectRelease(ExprNode* node) { expr_release(node); }
