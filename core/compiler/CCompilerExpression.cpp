// Expression compilation: operand loads, operators, assignments, calls and
// call chains, subscripts, vector and struct literals, `new`, function
// expressions, `instanceof` and the conditional operator. An expression
// always compiles into one statement; every compile function returns the
// index, in that statement, of the instruction that holds the node's value.
#include "core/compiler/CCompiler.h"
#include "core/model/CASTNode.h"
#include "core/model/CScope.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/parser/CLexer.h"
#include "utils/CErrorStore.h"

namespace {

const char *const LOG_TAG = "core/CCompiler";

// Pairs a parser operator with the opcode that carries it out. operatorToOpcode searches the first
// table below for ordinary operators, while emitOperator searches the second for compound
// assignments.
struct tOperatorOpcode {
    PUNCTUATOR_TYPE op;
    uint8_t opcode;
};

// There is no opcode for subtraction here: OP_SUB gives NEG, which works on one operand, and `-=`
// is built from NEG and ADD in emitOperator. An operator without a row makes operatorToOpcode
// return -1, so a new one needs its row here.
const tOperatorOpcode OPERATOR_OPCODES[] = {
    {OP_SHL, SHL},
    {OP_SHR, SHR},
    {OP_LOGIC_AND, LOGIC_AND},
    {OP_LOGIC_OR, LOGIC_OR},
    {OP_EQUAL, EQU},
    {OP_NOT_EQUAL, NOT_EQU},
    {OP_GTE, GTE},
    {OP_LTE, LTE},
    {OP_INSTANCEOF, INSTANCEOF},
    {OP_ADD, ADD},
    {OP_NOT, NOT},
    {OP_SUB, NEG},
    {OP_MUL, MUL},
    {OP_DIV, DIV},
    {OP_MOD, MOD},
    {OP_FIELD, OBJECT_ACCESS},
    {OP_ASSIGN, STORE},
    {OP_XOR, XOR},
    {OP_BIT_AND, AND},
    {OP_BIT_OR, OR},
    {OP_GT, GT},
    {OP_LT, LT},
};

// Compound assignments: the arithmetic emitted before the store.
const tOperatorOpcode COMPOUND_ASSIGNMENTS[] = {
    {OP_ADD_ASSIGN, ADD}, {OP_SUB_ASSIGN, ADD}, {OP_MUL_ASSIGN, MUL}, {OP_DIV_ASSIGN, DIV}, {OP_MOD_ASSIGN, MOD},
};

// A type name and the class index that stands for it. instanceofTypeLoad compiles the index, not
// the name, into the statement.
struct tTypeName {
    const char *name;
    int idxClass;
};

// Type names a script may write after "instanceof", besides class names.
const tTypeName INSTANCEOF_TYPE_NAMES[] = {
    {"bool", IDX_CLASS_BOOL_PTR},     {"int", IDX_CLASS_INT_PTR},   {"number", IDX_CLASS_FLOAT_PTR},
    {"string", IDX_CLASS_STRING_PTR}, {"vector", IDX_CLASS_VECTOR}, {"struct", IDX_CLASS_STRUCT},
    {"function", IDX_CLASS_FUNCTOR},
};

// The children of these nodes are elements, arguments or a body, not operands. gacExpressionTree
// asks this before it takes a node with children for an operator: `[1, 2]` has two children like
// `1 + 2`, but must go to gacOperand.
bool isObjectLike(const CASTNode *node) {
    switch (node->node_type) {
    case ARRAY_OBJECT_NODE:
    case FUNCTION_OBJECT_NODE:
    case CALLING_OBJECT_NODE:
    case NEW_OBJECT_NODE:
    case STRUCT_NODE:
        return true;
    default:
        return false;
    }
}

// Accepts null, so callers can pass the result of childAt or getAstNode without a check of their
// own.
bool isPunctuator(const CASTNode *node, int op) {
    return node != nullptr && node->node_type == PUNCTUATOR_NODE && node->operator_info == op;
}

}  // namespace

// Compares the text alone, not the node's type; a node without a first child gives false.
bool CCompiler::firstChildIs(const CASTNode *node, const char *text) const {
    CASTNode *first = childAt(node, 0);
    return first != nullptr && first->symbol_value == text;
}

// The node exists and has the given type, else the log error `message`.
CASTNode *CCompiler::nodeOfType(int idxAstNode, int nodeType, const char *message) const {
    CASTNode *node = CASTNode::getAstNode(engine, idxAstNode);
    if (node == nullptr) {
        shapeError("NULL node");
        return nullptr;
    }
    // The null result is what tells the caller to stop; callers turn it into their own -1.
    if (node->node_type != nodeType) {
        shapeError(message);
        return nullptr;
    }
    return node;
}

// The instruction of a binary operator, or -1 when it has none.
int CCompiler::operatorToOpcode(int op) {
    for (const tOperatorOpcode &entry : OPERATOR_OPCODES) {
        if (entry.op == op) return entry.opcode;
    }
    // This goes to the log, not to the script's author: callers see the -1 and decide what to
    // report.
    CLog::print(LOG_TAG, __LINE__, CLog::LEVEL_ERROR, "%s Not implemented", CLexer::getOperatorText(op));
    return -1;
}

// Returns 0 for every other operator, prefix ones included, so the result can be stored in an
// instruction as it is or tested against 0.
int CCompiler::postOperatorProperties(int op) {
    if (op == OP_POST_INC) return INS_PROPERTY_POST_INC;
    if (op == OP_POST_DEC) return INS_PROPERTY_POST_DEC;
    return 0;
}

bool CCompiler::gacExpression(int idxAstNode, CScope *scope, int startIndex) {
    CASTNode *node = CASTNode::getAstNode(engine, idxAstNode);
    if (node == nullptr) return shapeError("NULL node");
    if (node->node_type != EXPRESSION_NODE) return shapeError("node is not Expression");
    // A start of -1 puts the expression in a statement of its own. Any other value appends it to
    // the open statement, as arguments, indexes and elements need: their values must lie in the
    // same statement as the call or access that uses them. The value itself is only compared with
    // -1.
    if (startIndex == -1) openStatement();
    if (node->children.empty()) return shapeError("NULL node");
    return gacExpressionTree(node->children[0], scope) != -1;
}

// Sends a node to the method that compiles it, then applies its prefix operator. It calls itself
// through gacOperator for the operands, so a tree is emitted from the leaves up. A result of -1
// means failure and is handed up unchanged by each caller.
int CCompiler::gacExpressionTree(int idxAstNode, CScope *scope) {
    CASTNode *node = CASTNode::getAstNode(engine, idxAstNode);
    if (node == nullptr) {
        shapeError("NULL node");
        return -1;
    }
    // The field holds either a prefix or a postfix operator. A postfix one is set on the load or
    // element access by emitLoad, gacArrayAccess or gacCall, so here it counts as none.
    int preOperator = node->pre_post_operator_info;
    if (preOperator == OP_POST_INC || preOperator == OP_POST_DEC) preOperator = OP_NONE;

    int value;
    if (isPunctuator(node, OP_FIELD) && node->children.size() == 2 &&
        (firstChildIs(node, "this") || firstChildIs(node, "super"))) {
        // "this." and "super." emit nothing: the member load says where to look.
        value = gacExpressionTree(node->children[1], scope);
    } else if (isPunctuator(node, OP_FIELD) && node->children.size() == 2 && isClassName(childAt(node, 0), scope)) {
        // This test has to come before the general operator case. gacOperator would compile the
        // class name as a load of its own, and symbolLoad refuses a name that no scope declares.
        value = gacStaticCall(childAt(node, 0), childAt(node, 1), scope);
    } else if (!node->children.empty() && !isObjectLike(node)) {
        value = gacOperator(node, scope);
    } else {
        value = gacOperand(node, scope);
    }
    if (value == -1) return -1;
    // The value of a vector literal is the instruction that declares it, and the pushes of its
    // elements come after that one. applyPreOperator works on the last instruction, so the literal
    // returns before it.
    if (node->node_type == ARRAY_OBJECT_NODE) return value;
    return applyPreOperator(preOperator, idxAstNode, value);
}

// Operators mark or follow the instruction of their operand; the value is
// then the last instruction.
int CCompiler::applyPreOperator(int preOperator, int idxAstNode, int valueIndex) {
    // `++` and `--` add no instruction: they become a property of the one just emitted, so the
    // value keeps its index. For `a.b` that instruction is the load of `b`, since the access emits
    // nothing, and so the member is stepped and not `a`. Negation and `!` act on the value and
    // become the new value themselves.
    switch (preOperator) {
    case OP_PRE_INC:
        lastInstruction().prePostProperties = INS_PROPERTY_PRE_INC;
        return valueIndex;
    case OP_PRE_DEC:
        lastInstruction().prePostProperties = INS_PROPERTY_PRE_DEC;
        return valueIndex;
    case OP_SUB:
        emitNeg(idxAstNode);
        return lastInstructionIndex();
    case OP_NOT:
        emitNot(idxAstNode);
        return lastInstructionIndex();
    default:
        return valueIndex;
    }
}

// Emits the left operand, the right one and then the operator. For plain names, `a = b + c`
// becomes LOAD a, LOAD b, LOAD c, ADD, STORE at indexes 0 to 4. The call for `=` has left 0 and
// the call for `+` has left 1, and each returns the index of its own last instruction.
int CCompiler::gacOperator(CASTNode *node, CScope *scope) {
    int op = node->operator_info;
    // A node with children that is not object-like must carry an operator; without one there is
    // nothing to emit for it.
    if (op == OP_NONE) {
        compileError(node->idxAstNode, "Malformed expression at line %i", node->line_value);
        return -1;
    }
    if (op == OP_TERNARY_IF) {
        // The `?` node holds the condition and a `:` node, which in turn holds the two values.
        // This is checked before anything is emitted and reported as an error in the script,
        // whereas gacTernary treats the same finding as a malformed tree.
        if (!isPunctuator(childAt(node, 1), OP_TERNARY_ELSE)) {
            compileError(node->idxAstNode, " Put parenthesis on the inner ternary conditional");
            return -1;
        }
        return gacTernary(node->idxAstNode, scope);
    }
    int left = gacExpressionTree(node->children[0], scope);
    if (left == -1) return -1;
    // Unary operators have one child and skip this step, so their operator follows the single
    // operand directly.
    if (node->children.size() == 2 && gacExpressionTree(node->children[1], scope) == -1) return -1;
    // A member access emits nothing of its own: its value is the member load.
    if (op == OP_FIELD && node->children.size() == 2) return lastInstructionIndex();
    // A unary plus written before parentheses leaves its operand as it is.
    if (op == OP_ADD && node->children.size() == 1) return left;
    std::string errorText;
    // The index of the left operand is passed along because an assignment has to inspect that
    // instruction, and by now the code of the right side lies after it.
    if (!emitOperator(op, node->idxAstNode, errorText, left)) {
        compileError(node->idxAstNode, "%s", errorText.c_str());
        return -1;
    }
    return lastInstructionIndex();
}

// Compiles what is no operator: calls, literals, `new` and function expressions each have a
// method, and a plain leaf becomes one load. Prefix operators are left to gacExpressionTree.
int CCompiler::gacOperand(CASTNode *node, CScope *scope) {
    int idx = node->idxAstNode;
    switch (node->node_type) {
    case CALLING_OBJECT_NODE:
        return gacCallChain(idx, scope);
    case ARRAY_OBJECT_NODE:
        return gacVectorLiteral(idx, scope);
    case FUNCTION_OBJECT_NODE:
        return gacAnonymousFunction(idx, scope);
    case NEW_OBJECT_NODE:
        return gacNew(idx, scope);
    case STRUCT_NODE:
        return gacStruct(idx, scope);
    default:
        break;
    }
    if (!node->children.empty()) {
        CLog::print(LOG_TAG, __LINE__, CLog::LEVEL_ERROR, "Unexpected node type %i", node->node_type);
        return -1;
    }
    return emitLoad(idx, scope) ? lastInstructionIndex() : -1;
}

// Emits the operator for operands already in the statement. On failure it returns false and may
// leave a message in errorText for gacOperator to report; it does not report an error in the
// script itself.
bool CCompiler::emitOperator(int op, int idxAstNode, std::string &errorText, int leftIndex) {
    if (op == OP_FIELD) return true;
    // Has to be read before the loop, which turns a compound operator into OP_ASSIGN; after it `=`
    // and `+=` look alike.
    const bool plainAssignment = op == OP_ASSIGN;
    for (const tOperatorOpcode &compound : COMPOUND_ASSIGNMENTS) {
        if (compound.op != op) continue;
        // `a -= b` becomes LOAD a, LOAD b, NEG, ADD, STORE. NEG applies to the right operand,
        // which was emitted last, so the sum is a + (-b).
        if (op == OP_SUB_ASSIGN) emitNeg(idxAstNode);
        // The left side is loaded once but needed twice, by the arithmetic and by the store after
        // it, so the arithmetic is marked to keep it.
        emit(compound.opcode, idxAstNode).runtimeProperties = INS_PROPERTY_KEEP_LEFT_OPERAND;
        op = OP_ASSIGN;
        break;
    }
    if (op == OP_ASSIGN) {
        // symbolLoad marks names as l-values, while literals and `this` carry the type of their
        // value, so `3 = x` and `this = x` fail here. For `a.b = c` leftIndex is the load of `b`,
        // because gacOperator returns the member load as the value of an access.
        if (currentStatement()[leftIndex].valueType != VALUE_TYPE_LVALUE) {
            errorText = "left operand must be l-value for '=' operator";
            return false;
        }
        // Set for `=` alone: `+=` and its kind have to read the old value of the left side before
        // they write it. The flag is added with `|=` so that properties already on the load stay.
        if (plainAssignment) currentStatement()[leftIndex].runtimeProperties |= INS_PROPERTY_STORE_TARGET;
        emit(STORE, idxAstNode);
        return true;
    }
    int opcode = operatorToOpcode(op);
    if (opcode < 0) return false;
    emit(static_cast<uint8_t>(opcode), idxAstNode);
    return true;
}

// ------------------------------------------------------------------- loads

bool CCompiler::emitLoad(int idxAstNode, CScope *scope) {
    // Fills a load in a local variable and appends it at the end, so a name that is refused leaves
    // no half-made instruction in the statement. Literals are tried before names, so `null` is
    // never looked up as a variable.
    CASTNode *node = CASTNode::getAstNode(engine, idxAstNode);
    const std::string &text = node->symbol_value;
    if (text == "this") return emitThisLoad(idxAstNode);
    tCompilerInstruction load;
    load.operatorType = LOAD;
    load.idxAstNode = idxAstNode;
    CASTNode *parent = CASTNode::getAstNode(engine, node->idxAstParent);
    // The right side of `x instanceof int` is a type, not a value. Treated as an ordinary name,
    // `int` would be searched for in the scopes and refused as undefined.
    bool isInstanceofType =
        isPunctuator(parent, OP_INSTANCEOF) && parent->children.size() == 2 && parent->children[1] == idxAstNode;
    if (isInstanceofType) {
        if (!instanceofTypeLoad(node, load)) return false;
    } else {
        if (!literalLoad(node, load)) return false;
        // literalLoad reports success for a name too; the valueType left at 0 is what tells a name
        // from a literal. A literal whose type were 0 would be looked up as a symbol.
        if (load.valueType == 0 && !symbolLoad(node, scope, load)) return false;
        load.prePostProperties = postOperatorProperties(node->pre_post_operator_info);
        // A constant has no place to write the stepped value to, so `3++` is an error.
        if (load.indexOp1 == LOAD_TYPE_CONSTANT && load.prePostProperties != 0) {
            compileError(idxAstNode, "operation \"%s\" not allowed for constants ",
                         CLexer::getOperatorText(node->pre_post_operator_info));
            return false;
        }
    }
    currentStatement().push_back(load);
    return true;
}

// `this` as a value: the object of the member function being compiled, or
// of the one a nested function is written in; nowhere else.
bool CCompiler::emitThisLoad(int idxAstNode) {
    bool inClass = false;
    // One function on the stack with index -1 is enough, however many nested functions are open
    // above it; that is how `this` works inside a function expression written in a member
    // function.
    for (const std::unique_ptr<tFunctionCompileState> &state : functionStack)
        if (state->function != nullptr && state->function->idxScriptFunctionObject == -1) inClass = true;
    if (!inClass) {
        compileError(idxAstNode, "\"this\" cannot be processed here!");
        return false;
    }
    // The type is STK_TYPE_OBJECT and not the l-value mark that names get, which is what makes
    // emitOperator refuse an assignment to `this`.
    tCompilerInstruction &load = emit(LOAD, idxAstNode);
    load.indexOp1 = LOAD_TYPE_THIS;
    load.indexOp2 = 0;
    load.valueType = STK_TYPE_OBJECT;
    return true;
}

bool CCompiler::instanceofTypeLoad(CASTNode *node, tCompilerInstruction &load) {
    int idxClass = -1;
    // The table is searched before the registered classes, so a built-in name such as `string`
    // keeps its meaning even if a class is registered under it.
    for (const tTypeName &type : INSTANCEOF_TYPE_NAMES) {
        if (node->symbol_value == type.name) idxClass = type.idxClass;
    }
    if (idxClass == -1) idxClass = CScriptClass::getIdxScriptClass(engine, node->symbol_value);
    if (idxClass == -1) {
        compileError(node->idxAstNode, " in instenceof operator  class \"%s\" is not registered",
                     node->symbol_value.c_str());
        return false;
    }
    // The operator receives the class as an integer: `x instanceof string` loads x and then the
    // constant IDX_CLASS_STRING_PTR.
    int constant = literalConstant(node->idxAstNode, {STK_TYPE_INTEGER, intPayload(idxClass), ""});
    if (constant == -1) return false;
    load.indexOp1 = LOAD_TYPE_CONSTANT;
    load.indexOp2 = constant;
    load.valueType = STK_TYPE_INTEGER;
    return true;
}

// Literals: null, undefined, numbers, strings and booleans; they set the
// load's valueType. Anything else (a name) leaves it 0.
bool CCompiler::literalLoad(CASTNode *node, tCompilerInstruction &load) {
    const std::string &text = node->symbol_value;
    if (text == "null" || text == "undefined") {
        bool isNull = text == "null";
        load.indexOp1 = isNull ? LOAD_TYPE_NULL : LOAD_TYPE_UNDEFINED;
        load.indexOp2 = 0;
        load.valueType = isNull ? STK_TYPE_NULL : STK_TYPE_UNDEFINED;
        return true;
    }
    tLiteral literal;
    // Text that is no literal is not a failure: true with valueType still 0 sends emitLoad on to
    // symbolLoad. False is returned when the constant could not be stored.
    if (!parseLiteral(text, literal)) return true;
    int constant = literalConstant(node->idxAstNode, literal);
    load.valueType = static_cast<int16_t>(literal.type);
    if (constant == -1) return false;
    load.indexOp1 = LOAD_TYPE_CONSTANT;
    load.indexOp2 = constant;
    return true;
}

// A name: a member, an ancestor function through super, a parameter, or a
// variable or function the linker resolves.
bool CCompiler::symbolLoad(CASTNode *node, CScope *scope, tCompilerInstruction &load) {
    const std::string &text = node->symbol_value;
    // The load starts out as an unresolved l-value. Of the cases below, only a parameter gets its
    // final kind and index here; the others keep LOAD_TYPE_NOT_DEFINED and -1, and differ in the
    // scope property they carry.
    load.valueType = VALUE_TYPE_LVALUE;
    load.indexOp1 = LOAD_TYPE_NOT_DEFINED;
    load.indexOp2 = -1;
    // Members are settled before parameters. In `a.x` inside a function with a parameter `x`, the
    // member must not turn into the parameter.
    if (isMemberName(node->idxAstNode) || node->node_type == NEW_OBJECT_NODE) {
        load.scopeProperties = isThisScoped(node) ? INS_PROPERTY_THIS_SCOPE : INS_PROPERTY_ACCESS_SCOPE;
        return true;
    }
    if (text == "super") {
        load.scopeProperties = INS_PROPERTY_SUPER_SCOPE;
        return true;
    }
    // A parameter hides a variable of the same name from an enclosing scope, since the search ends
    // here.
    int argument = findArgument(text);
    if (argument != -1) {
        load.indexOp1 = LOAD_TYPE_ARGUMENT;
        load.indexOp2 = argument;
        return true;
    }
    // Only plain names have to be declared by now. A node of another type, such as the name of a
    // called function or a function expression, passes without this check.
    if (node->node_type != SYMBOL_NODE) return true;
    if (scope == nullptr) return shapeError("scope null");
    CScope *root = CScope::getScopeNode(engine, 0);
    // The current scope is asked first and the root scope, number 0, second; the name is an error
    // when neither knows it. isClassName makes the same two lookups, so the names it accepts are
    // ones this check would refuse.
    if (scope->lookupSymbol(text, -1) == nullptr && (root == nullptr || root->lookupSymbol(text, -1) == nullptr)) {
        compileError(node->idxAstNode, " variable \"%s\" not defined", text.c_str());
        return false;
    }
    return true;
}

// Only the base object of a member chain is not a member name: chains are
// built to the right, a . (b . c).
bool CCompiler::isMemberName(int idxAstNode) {
    // In `a.b.c` within an expression, the outer access holds `a` and an inner access holding `b`
    // and `c`. `a` is the first child of an access that is itself no member, so it is the base.
    // `b` is a first child too, but its access is the right side of the outer one, which makes it
    // a member, and `c` is a right side itself.
    CASTNode *m = CASTNode::getAstNode(engine, idxAstNode);
    CASTNode *p = m ? CASTNode::getAstNode(engine, m->idxAstParent) : nullptr;
    // The name of a called function or subscripted vector sits inside a call node. The step up
    // makes `f` in `a.f()` count by the place of the whole call.
    if (p != nullptr && p->node_type == CALLING_OBJECT_NODE) {
        m = p;
        p = CASTNode::getAstNode(engine, p->idxAstParent);
    }
    if (!isPunctuator(p, OP_FIELD)) return false;
    CASTNode *grandParent = CASTNode::getAstNode(engine, p->idxAstParent);
    return grandParent == nullptr || isMemberName(p->idxAstNode) || p->children.empty() ||
           p->children[0] != m->idxAstNode || isPunctuator(grandParent, OP_FIELD);
}

// A member right after "this." belongs to the running object; any other
// member is looked up by name on the object before it.
bool CCompiler::isThisScoped(CASTNode *node) {
    // For `this.a.b` the tree is this . (a . b). `a` is the first child of the inner access, and
    // the access above begins with `this`, so `a` is a member of the running object. `b` is not a
    // first child and is looked up on the value of `a`.
    CASTNode *u = node;
    CASTNode *p = CASTNode::getAstNode(engine, node->idxAstParent);
    if (node->node_type != NEW_OBJECT_NODE) {
        // Climbs to the nearest operator and keeps in `u` the child it came through. For
        // `this.f()` that child is the call node, not the name, and it is the one to compare with
        // the operator's children. A `new` node does not climb and is judged by its direct parent.
        while (p != nullptr && p->node_type != PUNCTUATOR_NODE) {
            u = p;
            p = CASTNode::getAstNode(engine, p->idxAstParent);
        }
    }
    if (p == nullptr || p->node_type != PUNCTUATOR_NODE) return false;
    if (firstChildIs(p, "this")) return true;
    CASTNode *above = CASTNode::getAstNode(engine, p->idxAstParent);
    return !p->children.empty() && p->children[0] == u->idxAstNode && above != nullptr &&
           above->node_type == PUNCTUATOR_NODE && firstChildIs(above, "this");
}

// ------------------------------------------------------- calls and subscripts

int CCompiler::gacCallChain(int idxAstNode, CScope *scope) {
    // A link of a chain has what is accessed, its arguments or indexes, and optionally the next
    // link as a third child. The type of the first child decides between call and subscript, and
    // both methods come back here through gacChainRest until a link has no third child.
    CASTNode *node = CASTNode::getAstNode(engine, idxAstNode);
    if (node == nullptr || node->node_type != CALLING_OBJECT_NODE || node->children.empty()) {
        shapeError("Calling object should have at least 1 children");
        return -1;
    }
    CASTNode *first = childAt(node, 0);
    int firstType = first ? first->node_type : -1;
    if (firstType == ARRAY_OBJECT_NODE || firstType == ARRAY_REF_NODE) return gacArrayAccess(idxAstNode, scope);
    if (firstType == FUNCTION_OBJECT_NODE || firstType == FUNCTION_REF_NODE) return gacCall(idxAstNode, scope);
    shapeError("Expected function or array access");
    return -1;
}

// What follows an access: the next link of the chain, or the access itself.
int CCompiler::gacChainRest(CASTNode *node, CScope *scope) {
    if (node->children.size() == 3) return gacCallChain(node->children[2], scope);
    return lastInstructionIndex();
}

int CCompiler::gacArrayAccess(int idxAstNode, CScope *scope) {
    CASTNode *node = nodeOfType(idxAstNode, CALLING_OBJECT_NODE, "node is not CALLING_OBJECT_NODE type or null");
    if (node == nullptr) return -1;
    if (node->children.size() != 2 && node->children.size() != 3) {
        shapeError("Array access should have 2 children");
        return -1;
    }
    CASTNode *object = childAt(node, 0);
    if (object == nullptr || (object->node_type != ARRAY_OBJECT_NODE && object->node_type != ARRAY_REF_NODE)) {
        shapeError("Node is not ARRAY_OBJECT type");
        return -1;
    }
    CASTNode *access = childAt(node, 1);
    if (access == nullptr || access->node_type != ARRAY_ACCESS_NODE || access->children.empty()) {
        shapeError("Array has no index nodes ");
        return -1;
    }
    int vector;
    if (object->node_type == ARRAY_OBJECT_NODE) {
        // A literal's value is its declaring instruction, not the last one, so the returned index
        // has to be used.
        vector = gacVectorLiteral(object->idxAstNode, scope);
    } else {
        // The text `--` marks a link that continues a chain, as `[i]` does in `f()[i]`. Nothing is
        // loaded for it: the vector is the result of the link before, which is the last
        // instruction.
        if (object->symbol_value != "--" && !emitLoad(object->idxAstNode, scope)) return -1;
        vector = lastInstructionIndex();
    }
    if (vector == -1) return -1;
    // Each index takes the element of the previous result. `m[i][j]` gives LOAD m, LOAD i, VGET,
    // LOAD j, VGET at 0 to 4: the first VGET reads the vector at 0 and the second the one at 2.
    for (int idxIndex : access->children) {
        CASTNode *index = CASTNode::getAstNode(engine, idxIndex);
        if (index == nullptr || index->node_type != ARRAY_INDEX_NODE) {
            shapeError("Node not ARRAY_INDEX_NODE");
            return -1;
        }
        if (index->children.size() != 1) {
            shapeError("Expected 1 children");
            return -1;
        }
        if (!gacExpression(index->children[0], scope, lastInstructionIndex() + 1)) return -1;
        emitVectorGet(idxIndex, vector, lastInstructionIndex());
        vector = lastInstructionIndex();
    }
    // The postfix operator belongs to the element just read, so it is set before the rest of the
    // chain can append instructions and change which one is last.
    if (node->pre_post_operator_info != OP_NONE) {
        lastInstruction().prePostProperties = postOperatorProperties(node->pre_post_operator_info);
    }
    return gacChainRest(node, scope);
}

int CCompiler::gacCall(int idxAstNode, CScope *scope) {
    CASTNode *node = nodeOfType(idxAstNode, CALLING_OBJECT_NODE, "node is not CALLING_OBJECT_NODE type or null");
    if (node == nullptr) return -1;
    if (node->children.size() != 2 && node->children.size() != 3) {
        shapeError("Array access should have 2 or 3 children");
        return -1;
    }
    CASTNode *function = childAt(node, 0);
    if (function == nullptr ||
        (function->node_type != FUNCTION_REF_NODE && function->node_type != FUNCTION_OBJECT_NODE)) {
        shapeError("Node is not FUNCTION_OBJECT_NODE type");
        return -1;
    }
    CASTNode *args = childAt(node, 1);
    if (args == nullptr || args->node_type != ARGS_PASS_NODE) {
        shapeError("Function has no index nodes ");
        return -1;
    }
    // A function expression called where it is written is declared first.
    if (function->node_type == FUNCTION_OBJECT_NODE) {
        // Leaves a load of the new function as the last instruction, just as emitLoad does for a
        // name, so both paths meet at `callee`. With `--` nothing is emitted and the result of the
        // previous link is called.
        if (gacAnonymousFunction(function->idxAstNode, scope) == -1) return -1;
    } else if (function->symbol_value != "--" && !emitLoad(function->idxAstNode, scope)) {
        return -1;
    }
    // Remembered before the arguments, which move the last instruction. For `f(a, b)` the loads
    // are at 0, 1 and 2, and emitCall is given callee 0 and a count of 2.
    int callee = lastInstructionIndex();
    for (int argument : args->children) {
        if (!gacExpression(argument, scope, lastInstructionIndex() + 1)) return -1;
    }
    if (!emitCall(idxAstNode, callee, static_cast<int>(args->children.size()))) return -1;
    int value = gacChainRest(node, scope);
    // The parser gives the postfix operator of `f()[i]++` to the call, the
    // first link of the chain; it acts on the element the chain ends with.
    int post = postOperatorProperties(node->pre_post_operator_info);
    // A postfix operator counts here only if the chain ends in an element access. The test against
    // 0 keeps a property that gacArrayAccess may already have set on that element from being
    // cleared.
    if (value != -1 && post != 0 && lastInstruction().operatorType == VGET) lastInstruction().prePostProperties = post;
    return value;
}

// ----------------------------------------------------------------- literals

int CCompiler::gacVectorLiteral(int idxAstNode, CScope *scope) {
    CASTNode *node = nodeOfType(idxAstNode, ARRAY_OBJECT_NODE, "node is not ARRAY_OBJECT_NODE type or null");
    if (node == nullptr) return -1;
    // The vector is declared first and filled in order, each element's code being followed by its
    // push. For `[1, 2]` as a whole expression the vector is at 0 and the code of the first
    // element starts at 1.
    emitDeclareVector(idxAstNode);
    int vector = lastInstructionIndex();
    for (int idxElement : node->children) {
        CASTNode *element = CASTNode::getAstNode(engine, idxElement);
        // The -1 stands for a missing node or one that is no expression. gacExpression refuses
        // such a node before it looks at the start, so no new statement is opened in the middle of
        // the literal.
        int start = element && element->node_type == EXPRESSION_NODE ? lastInstructionIndex() + 1 : -1;
        if (!gacExpression(idxElement, scope, start)) return -1;
        emitVectorPush(idxAstNode, vector, start);
    }
    // The declaring instruction is the value, not the last push; users of the literal such as
    // gacArrayAccess need this index.
    return vector;
}

int CCompiler::gacAnonymousFunction(int idxAstNode, CScope *scope) {
    CASTNode *node = nodeOfType(idxAstNode, FUNCTION_OBJECT_NODE, "node is not FUNCTION_OBJECT_NODE type or null");
    if (node == nullptr) return -1;
    if (node->children.size() != 2) {
        shapeError("Array access should have 2 children");
        return -1;
    }
    // The function is declared and its body compiled before the load is emitted. The load is made
    // from the same node, finds no literal or parameter, and stays unresolved for the linker.
    CScriptFunctionObject *function = declareFunction(node->symbol_value, idxAstNode);
    if (function == nullptr || !gacFunction(idxAstNode, scope, function)) return -1;
    return emitLoad(idxAstNode, scope) ? lastInstructionIndex() : -1;
}

int CCompiler::gacStruct(int idxAstNode, CScope *scope) {
    CASTNode *node = nodeOfType(idxAstNode, STRUCT_NODE, "node is not STRUCT_NODE type or null");
    if (node == nullptr) return -1;
    emitDeclareStruct(idxAstNode);
    int structIndex = lastInstructionIndex();
    for (int attribute : node->children) {
        if (gacStructAttribute(attribute, scope, structIndex) == -1) return -1;
    }
    // As with a vector literal, the value is the declaring instruction, while the attributes
    // pushed into it come later.
    return structIndex;
}

int CCompiler::gacStructAttribute(int idxAstNode, CScope *scope, int structIndex) {
    CASTNode *node = nodeOfType(idxAstNode, EXPRESSION_NODE, "node is not EXPRESSION_NODE type or null");
    if (node == nullptr) return -1;
    int start = lastInstructionIndex() + 1;
    if (!gacExpression(idxAstNode, scope, start)) return -1;
    // A key written as a string literal names the same attribute as the bare word.
    const std::string &key = node->symbol_value;
    // The key follows the value in the statement. Quotes are cut off by position: a quoted key of
    // 6 characters keeps the 4 between the quotes.
    if (!emitLoadStringConstant(idxAstNode, isQuoted(key) ? key.substr(1, key.size() - 2) : key)) return -1;
    // Normally the value is the instruction before the key: in `{x: a + b}` the struct is at 0,
    // the value's code at 1 to 3 and the key at 4, so the value is 3. A value that begins by
    // making an object, as `[1, 2]` does, is identified by that first instruction, because what
    // precedes the key is then a push.
    int value = opcodeMakesNewObject(currentStatement()[start].operatorType) ? start : lastInstructionIndex() - 1;
    emitPushAttribute(idxAstNode, structIndex, value);
    return lastInstructionIndex();
}

int CCompiler::gacNew(int idxAstNode, CScope *scope) {
    CASTNode *node = nodeOfType(idxAstNode, NEW_OBJECT_NODE, "node is not NEW OBJECT NODE type");
    if (node == nullptr) return -1;
    if (node->children.size() != 1) {
        shapeError("node NEW has not valid number of nodes");
        return -1;
    }
    CASTNode *args = childAt(node, 0);
    if (args == nullptr || args->node_type != ARGS_PASS_NODE) {
        shapeError("children[0] is not args_pass_node");
        return -1;
    }
    // The object is made first. The load from the same node then asks for the constructor as a
    // member, since symbolLoad gives a `new` node a member scope, so the object has to be there
    // before it.
    if (!emitNew(idxAstNode, node->symbol_value) || !emitLoad(idxAstNode, scope)) return -1;
    // Marks the load as the constructor's. It must be set now, while the load is still the last
    // instruction and before any argument is compiled.
    lastInstruction().runtimeProperties = INS_PROPERTY_CONSTRUCT;
    int callee = lastInstructionIndex();
    for (int argument : args->children) {
        if (!gacExpression(argument, scope, lastInstructionIndex() + 1)) return -1;
    }
    if (!emitCall(idxAstNode, callee, static_cast<int>(args->children.size()))) return -1;
    return lastInstructionIndex();
}

// A class name where a value is expected: the base of a member chain that
// no variable or parameter is called and that a class is registered under.
bool CCompiler::isClassName(CASTNode *node, CScope *scope) {
    if (node == nullptr || node->node_type != SYMBOL_NODE || scope == nullptr || isMemberName(node->idxAstNode)) {
        return false;
    }
    const std::string &name = node->symbol_value;
    // A parameter hides a class of the same name, and so does a variable that the scopes below
    // know; `name.x` is then an ordinary member access.
    if (CScriptClass::getIdxScriptClass(engine, name) == -1 || findArgument(name) != -1) return false;
    CScope *root = CScope::getScopeNode(engine, 0);
    return scope->lookupSymbol(name, -1) == nullptr && (root == nullptr || root->lookupSymbol(name, -1) == nullptr);
}

// The static native function of a class whose name and argument count
// match, the last one declared when no count matches; null if none.
static CScriptFunctionObject *findStaticFunction(CEngine *engine, const std::string &className, const std::string &name,
                                                 size_t nArgs) {
    // The class name must be registered, as the class is used without a check; gacExpressionTree
    // gets here after isClassName has found it.
    CScriptClass *scriptClass = CScriptClass::getScriptClassByName(engine, className, false);
    CScriptFunctionObject *byName = nullptr;
    // Runs from the last declared function to the first, so of two with the same count the later
    // one wins. With `f(a)` and then `f(a, b)` declared, a call with one argument finds the first,
    // and a call with three falls back to `f(a, b)`.
    for (auto k = scriptClass->localFunctions.rbegin(); k != scriptClass->localFunctions.rend(); ++k) {
        CScriptFunctionObject *f = CScriptFunctionObject::getScriptFunctionObject(engine, *k);
        if (f == nullptr || f->symbol.name != name || (f->symbol.properties & SYMBOL_PROPERTY_STATIC) == 0) continue;
        if (f->args.size() == nArgs) return f;
        if (byName == nullptr) byName = f;
    }
    return byName;
}

// Whether `node` is what an assignment writes to: the left side of =, += ...
bool CCompiler::isAssignmentTarget(const CASTNode *node) {
    // For `C.N = 1` the node `N` is the last child of the access, so the access is judged in its
    // place, and it is the first child of the assignment. In `x = C.N` the access is the second
    // child, and the answer is false.
    const CASTNode *parent = CASTNode::getAstNode(engine, node->idxAstParent);
    // The name is the member side of the access that the assignment writes.
    if (isPunctuator(parent, OP_FIELD) && !parent->children.empty() &&
        parent->children.back() == node->idxAstNode) {
        node = parent;
        parent = CASTNode::getAstNode(engine, node->idxAstParent);
    }
    // The range test relies on the assignment operators being numbered together from OP_ASSIGN to
    // OP_MOD_ASSIGN; an operator placed between them would count as an assignment.
    return parent != nullptr && parent->node_type == PUNCTUATOR_NODE && parent->operator_info >= OP_ASSIGN &&
           parent->operator_info <= OP_MOD_ASSIGN && !parent->children.empty() &&
           parent->children[0] == node->idxAstNode;
}

// Class.NAME of a host class's static value: a constant load of it, which
// nothing may assign or step.
int CCompiler::emitStaticValue(CASTNode *nameNode, const tStaticValue &constant) {
    if (nameNode->pre_post_operator_info == OP_PRE_INC || nameNode->pre_post_operator_info == OP_PRE_DEC ||
        nameNode->pre_post_operator_info == OP_POST_INC || nameNode->pre_post_operator_info == OP_POST_DEC ||
        isAssignmentTarget(nameNode)) {
        compileError(nameNode->idxAstNode, "\"%s\" is a read-only value", nameNode->symbol_value.c_str());
        return -1;
    }
    // The literal takes over the type, value and text of the host's entry, so from here on it is
    // stored like a constant written in the script.
    tLiteral literal = {constant.type, constant.value, constant.text};
    int index = literalConstant(nameNode->idxAstNode, literal);
    if (index == -1) return -1;
    tCompilerInstruction &load = emit(LOAD, nameNode->idxAstNode);
    load.indexOp1 = LOAD_TYPE_CONSTANT;
    load.indexOp2 = index;
    return lastInstructionIndex();
}

// Class.f(...), optionally followed by accesses: a class name is no value,
// so the static function itself is loaded, as a constant function cell, and
// called without an object.
int CCompiler::gacStaticCall(CASTNode *classNode, CASTNode *member, CScope *scope) {
    CASTNode *calling = member;
    CASTNode *rest = nullptr;
    // Chains are built to the right, so in `C.f(x).y` the member is itself an access. It is split
    // into the part taken from the class, `f(x)`, and the rest, `y`, which is compiled after it on
    // its result.
    if (isPunctuator(member, OP_FIELD) && member->children.size() == 2) {
        calling = childAt(member, 0);
        rest = childAt(member, 1);
    }
    CASTNode *ref = calling && calling->node_type == CALLING_OBJECT_NODE ? childAt(calling, 0) : nullptr;
    CASTNode *args = ref ? childAt(calling, 1) : nullptr;
    const std::string &className = classNode->symbol_value;
    // A name without a call can only be a static value, so this branch ends in a load or an error
    // and never looks for a function.
    if (calling != nullptr && calling->node_type == SYMBOL_NODE) {
        const CScriptClass *owner = CScriptClass::getScriptClassByName(engine, className, false);
        if (const tStaticValue *constant = owner != nullptr ? owner->findStaticValue(calling->symbol_value) : nullptr) {
            int value = emitStaticValue(calling, *constant);
            if (value == -1 || rest == nullptr) return value;
            value = gacExpressionTree(rest->idxAstNode, scope);
            // The inner access was taken apart and never went through gacExpressionTree as a node,
            // so its prefix operator has to be applied here.
            return value == -1 ? -1 : applyPreOperator(member->pre_post_operator_info, member->idxAstNode, value);
        }
        compileError(calling->idxAstNode, "class \"%s\" has no static value \"%s\"", className.c_str(),
                     calling->symbol_value.c_str());
        return -1;
    }
    if (ref == nullptr || ref->node_type != FUNCTION_REF_NODE || args == nullptr || args->node_type != ARGS_PASS_NODE) {
        compileError(classNode->idxAstNode, "class \"%s\" is no value: only its static functions can be called",
                     className.c_str());
        return -1;
    }
    CScriptFunctionObject *function = findStaticFunction(engine, className, ref->symbol_value, args->children.size());
    if (function == nullptr) {
        compileError(ref->idxAstNode, "static function \"%s::%s\" not found", className.c_str(),
                     ref->symbol_value.c_str());
        return -1;
    }
    // The function is known at compile time, so its address goes into the constant and the linker
    // has no name to resolve. The text is its index in the list of functions, the same form
    // settleFunctionReferences uses for plain nested functions.
    tLiteral literal = {STK_TYPE_FUNCTION, reinterpret_cast<intptr_t>(function),
                        std::to_string(function->idxScriptFunctionObject)};
    int constant = literalConstant(ref->idxAstNode, literal);
    if (constant == -1) return -1;
    tCompilerInstruction &load = emit(LOAD, ref->idxAstNode);
    load.indexOp1 = LOAD_TYPE_CONSTANT;
    load.indexOp2 = constant;
    int callee = lastInstructionIndex();
    for (int argument : args->children) {
        if (!gacExpression(argument, scope, lastInstructionIndex() + 1)) return -1;
    }
    if (!emitCall(calling->idxAstNode, callee, static_cast<int>(args->children.size()))) return -1;
    // Links such as the `[0]` of `C.f()[0]` belong to the call node and come first; the member
    // access in `rest` works on their result.
    int value = gacChainRest(calling, scope);
    if (value == -1 || rest == nullptr) return value;
    value = gacExpressionTree(rest->idxAstNode, scope);
    return value == -1 ? -1 : applyPreOperator(member->pre_post_operator_info, member->idxAstNode, value);
}

// c ? a : b: both jumps stay inside the statement, so exactly one of the
// two values is left on the stack.
int CCompiler::gacTernary(int idxAstNode, CScope *scope) {
    CASTNode *node = nodeOfType(idxAstNode, PUNCTUATOR_NODE, "node is not punctuator type or null");
    if (node == nullptr) return -1;
    if (node->operator_info != OP_TERNARY_IF) {
        shapeError("node is not INLINE-IF PUNCTUATOR type");
        return -1;
    }
    if (node->children.size() != 2) {
        shapeError("node INLINE-IF has not 2 nodes");
        return -1;
    }
    CASTNode *choice = childAt(node, 1);
    if (!isPunctuator(choice, OP_TERNARY_ELSE)) {
        shapeError("node INLINE-ELSE has not found");
        return -1;
    }
    if (choice->children.size() != 2) {
        shapeError("node INLINE-ELSE has not 2 nodes");
        return -1;
    }
    if (gacExpressionTree(node->children[0], scope) == -1) return -1;
    // The target is unknown until the first value has been compiled, so the jump is emitted
    // without one and its reference kept for patching.
    tJumpRef ifFalse = emitJumpIfFalse(node->children[0], -1, INS_NO_OPERAND1);
    if (gacExpressionTree(choice->children[0], scope) == -1) return -1;
    tJumpRef toEnd = emitJump(idxAstNode, -1, INS_NO_OPERAND1);
    // Has to stand after the jump to the end and before the second value. With one-instruction
    // parts, `c ? a : b` gives LOAD c, jump if false, LOAD a, jump, LOAD b at 0 to 4: the first
    // jump then goes to 4 and the second to 5, just past the expression.
    patchInStatementJump(ifFalse);
    if (gacExpressionTree(choice->children[1], scope) == -1) return -1;
    patchInStatementJump(toEnd);
    return lastInstructionIndex();
}

// Makes a jump continue at the next instruction of its own statement.
void CCompiler::patchInStatementJump(const tJumpRef &jump) {
    // The target is an instruction index plus a statement index, here that of the newest
    // statement. The call must therefore come while the jump's statement is still the open one,
    // and at the moment when the next instruction emitted is the one to continue at.
    tCompilerInstruction &ins = instructionAt(jump);
    ins.indexOp1 = lastInstructionIndex() + 1;
    ins.indexOp2 = statementCount() - 1;
}
