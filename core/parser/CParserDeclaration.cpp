// Declaration parser: var, functions (named, member and anonymous), classes
// and their attributes, member extension from outside a class, delete and
// new. Every declared name is registered in the scope tree.
#include <cstring>

#include "core/CEngine.h"
#include "core/model/CASTNode.h"
#include "core/model/CScope.h"
#include "core/parser/CLexer.h"
#include "core/parser/CParser.h"
#include "utils/CErrorStore.h"

namespace {

// name "::"   (the start of member_name)
// Whether it stands at the position, without reporting anything.
bool looksLikeMemberName(const char *p) {
    // Line feeds are counted into a throwaway counter, because the caller parses the same text
    // again afterwards and advances the real line counter then.
    int line = 0;
    p = CLexer::skipBlanks(p, &line);
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || *p == '_')) return false;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '_') p++;
    p = CLexer::skipBlanks(p, &line);
    // The second character is read only when the first is ':', so a NUL directly after the name
    // ends the test without reading past the text. Since blanks were skipped on both sides of the
    // name, "A :: f" matches as well as "A::f".
    return p[0] == ':' && p[1] == ':';
}

// A name node (argument, attribute or declarator) registered as a variable.
CASTNode *declareVariable(CParser &parser, CScope *scope, const std::string &name, int line) {
    CASTNode *node = parser.newNode(UNKNOWN_NODE, line, scope);
    if (node == nullptr) return nullptr;
    node->symbol_value = name;
    // The -1 stands where parse_function passes its argument count (0 or more), so it marks the
    // entry as a variable. A null result means the name was not registered, and the caller must
    // not attach the node.
    return parser.declareName(scope, name, node, -1, line) ? node : nullptr;
}

// attribute_names := name ("," name)* ";"
// The names of a class attribute declaration, which takes no initialisers.
const char *parseAttributeNames(CParser &parser, const char *p, int *line, CScope *scope, int attributeLine,
                                CASTNode *node) {
    for (;;) {
        p = CLexer::skipBlanks(p, line);
        // Running out of text is reported at the line of the declaration, since the end of the
        // source may be far from the "var" whose ';' is missing.
        if (*p == '\0') return parser.fail(attributeLine, "Expected ';'");
        // Saved before the scan, because skipping the blanks after the name may move *line on to a
        // later line than the one the name stands on.
        int nameLine = *line;
        const char *start = p;
        p = CLexer::scanSymbolName(parser.engine->errors, p, line);
        if (p == nullptr) return nullptr;
        std::string name(start, p);
        p = CLexer::skipBlanks(p, line);
        if (*p == '\0') return parser.fail(attributeLine, "Expected ';'");
        // An initialiser is refused here: "var a = 1;" inside a class stops at the '=' with
        // "unexpected '='". The test precedes declareVariable, so a malformed entry registers
        // nothing.
        if (*p != ',' && *p != ';') return parser.fail(nameLine, "unexpected '%c'", *p);
        CASTNode *nameNode = declareVariable(parser, scope, name, nameLine);
        if (nameNode == nullptr) return nullptr;
        node->addChild(nameNode, false);
        // The ';' is recognised only after a name. In "var a,;" the loop goes round and hands the
        // ';' to scanSymbolName, whereas parse_var accepts a comma there.
        if (*p == ';') return p + 1;
        p++;
    }
}

// parameters := "()" | "(" name ("," name)* ")"   (an empty list is "()" with no blank inside)
// Registers each argument in `argScope`; an argument may not repeat, and
// hides a variable of that name outside the function.
const char *parseArguments(CParser &parser, const char *p, int *line, CScope *argScope, int functionLine,
                           CASTNode *args) {
    // The caller must have checked that p stands at '(', which is stepped over unseen.
    p++;
    if (*p == ')') return p + 1;
    for (;;) {
        p = CLexer::skipBlanks(p, line);
        if (*p == '\0') return parser.fail(functionLine, "Expected ')'");
        // A name is required here in every round, so "( )" and "(a,)" both end in "Expected arg";
        // only "()" written without a blank gets past as an empty list.
        if (*p == ')' || *p == ',') return parser.fail(*line, "Expected arg");
        int argLine = *line;
        const char *start = p;
        p = CLexer::scanSymbolName(parser.engine->errors, p, line);
        if (p == nullptr) return nullptr;
        std::string name(start, p);
        // The children are node indices, so names are compared through the engine. Doing it before
        // declareVariable gives a repeat its own message and leaves argScope unchanged.
        for (int idx : args->children) {
            if (CASTNode::getAstNodeName(parser.engine, idx) == name) {
                return parser.fail(argLine, "Repeated argument '%s'", name.c_str());
            }
        }
        CASTNode *arg = declareVariable(parser, argScope, name, argLine);
        if (arg == nullptr) return nullptr;
        p = CLexer::skipBlanks(p, line);
        if (*p == '\0') return parser.fail(functionLine, "Expected ')'");
        if (*p != ')' && *p != ',') return parser.fail(argLine, "Expected ','");
        // The number of children added here becomes the function's argument count in
        // parse_function: "(a, b)" gives 2.
        args->addChild(arg, false);
        if (*p == ')') return p + 1;
        p++;
    }
}

}  // namespace

bool CParser::declareName(CScope *scope, const std::string &name, CASTNode *node, int nArgs, int line) {
    // The argument count is part of the lookup, so the caller has to pass the same kind of value
    // it wants to register: -1 for a variable, the number of arguments for a function.
    tScopeVar *existing = scope->lookupDeclared(name, nArgs);
    if (existing != nullptr) {
        fail(line, "(line %i): error var \"%s\" already registered at line %i!", line, name.c_str(),
             CASTNode::getAstNodeLine(engine, existing->idxAstNode));
        return false;
    }
    return scope->registerSymbol(name, node, nArgs) != nullptr;
}

// What stands after a declarator is neither a separator nor an initialiser.
static const char *failDeclaratorEnd(CParser &parser, const char *p, int varLine, int nameLine) {
    // At the end of the text the whole declaration is unfinished, so the "var" line is blamed;
    // with any other character the fault lies at one declarator, so its own line is given.
    return *p == '\0' ? parser.fail(varLine, "Expected ';' ")
                      : parser.fail(nameLine, "expected ',',';' or '=' but it was '%c'", *p);
}

const char *CParser::beginVarNode(const char *p, int *line, CScope *declaring, CASTNode **node) {
    if (!startsWithKeyword(p, KW_VAR)) return fail(*line, "var keyword expected!");
    // Blanks are passed before the node is made, so that its line is that of "var" itself and not
    // of the comments or empty lines above it. Callers read that line back from the node for their
    // messages.
    p = CLexer::skipBlanks(p, line);
    *node = newNode(KEYWORD_NODE, *line, declaring);
    if (*node == nullptr) return nullptr;
    (*node)->keyword_info = KW_VAR;
    return skipKeyword(p, KW_VAR, line);
}

// var := "var" (declarator ("," declarator)* ","?)? ";"
// declarator := name | name "=" ...   (the initialiser is the whole "name = ..." read back as one expression_node)
const char *CParser::parse_var(const char *p, int *line, CScope *scope, CASTNode **out) {
    CScope *declaring = scope->getCurrentScope();
    CASTNode *node = nullptr;
    p = beginVarNode(p, line, declaring, &node);
    if (p == nullptr) return nullptr;
    int varLine = node->line_value;
    for (;;) {
        p = CLexer::skipBlanks(p, line);
        // Tested at the top of each round, so "var;" and "var a,;" are both accepted: neither
        // needs a name before the ';'.
        if (*p == ';') break;
        if (*p == '\0') return fail(varLine, "Expected ';' ");
        int nameLine = *line;
        const char *start = p;
        p = CLexer::scanSymbolName(engine->errors, p, line);
        if (p == nullptr) return nullptr;
        std::string name(start, p);
        p = CLexer::skipBlanks(p, line);
        // The character after the name is checked before the name is registered, so "var a b;" is
        // refused without leaving "a" in the scope.
        if (*p != ',' && *p != ';' && *p != '=') return failDeclaratorEnd(*this, p, varLine, nameLine);
        // Registered before the initialiser is read, because that text begins with this very name
        // and is parsed as an expression in the same scope.
        CASTNode *declarator = declareVariable(*this, declaring, name, nameLine);
        if (declarator == nullptr) return nullptr;
        node->addChild(declarator, false);
        if (*p == '=') {
            // The initialiser is the assignment written from the name on.
            int initLine = nameLine;
            CASTNode *assignment = nullptr;
            // Parsing restarts at the name: for "var a = 1, b;" it reads "a = 1" and stops at the
            // ','. The separate counter starts at the name's line, since *line already includes
            // line feeds between the name and '=' and would count them twice.
            p = parse_expression_node(start, &initLine, declaring, &assignment);
            if (p == nullptr) return nullptr;
            *line = initLine;
            declarator->addChild(assignment, false);
            p = CLexer::skipBlanks(p, line);
            if (*p != ',' && *p != ';') return failDeclaratorEnd(*this, p, varLine, nameLine);
        }
        // Here p stands at ',' or ';'. Only the comma is consumed; the ';' is left for the test at
        // the top of the loop, which ends the declaration.
        if (*p == ',') p++;
    }
    *out = node;
    return p + 1;
}

// function := "function" (name | member_name)? parameters block
// Without a name it is an anonymous_function, an operand of an expression.
const char *CParser::parse_function(const char *p, int *line, CScope *scope, CASTNode **out) {
    // This null comes without a message, while the later ones follow an error. There is no error
    // flag to tell them apart, so a caller has to know that the keyword is there, as parse_class
    // does.
    if (!startsWithKeyword(p, KW_FUNCTION)) return nullptr;
    p = CLexer::skipBlanks(p, line);
    int functionLine = *line;
    CASTNode *node = newNode(KEYWORD_NODE, functionLine, scope);
    CASTNode *args = newNode(ARGS_DECL_NODE, -1, scope);
    if (node == nullptr || args == nullptr) return nullptr;
    node->keyword_info = KW_FUNCTION;
    // The argument list is child 0; the body is added after it, as child 1, once it has been
    // parsed.
    node->addChild(args, false);
    p = skipKeyword(p, KW_FUNCTION, line);

    CScope *declaring = scope;
    // skipKeyword has also passed the blanks after the keyword, so "function (a)" is anonymous
    // just like "function(a)".
    bool anonymous = *p == '(';
    std::string name;
    if (anonymous) {
        node->node_type = FUNCTION_OBJECT_NODE;
    } else if (looksLikeMemberName(p)) {
        bool error = false;
        std::string className;
        CASTNode *classNode = nullptr;
        // looksLikeMemberName has already seen the "::", so a null here follows a message and the
        // error flag need not be read.
        p = parse_member_name(p, line, &className, &name, &classNode, &error);
        if (p == nullptr) return nullptr;
        // A member written outside its class is declared in the scope of the class, and its
        // argument scope is pushed from there too, not from the place where the text stands.
        declaring = CScope::getScopeNode(engine, classNode->idxScope);
    } else {
        const char *start = CLexer::skipBlanks(p, line);
        p = CLexer::scanSymbolName(engine->errors, start, line);
        if (p == nullptr) return nullptr;
        name.assign(start, p);
    }
    // The node was made with the scope of the surrounding text; for "function A::f()" that has to
    // change to the scope of A.
    node->idxScope = declaring->idxScope;
    p = CLexer::skipBlanks(p, line);
    if (*p != '(') return fail(functionLine, "Unclosed function defined");

    CScope *argScope = declaring->pushScope();
    argScope->startsFunction = true;
    p = parseArguments(*this, p, line, argScope, functionLine, args);
    if (p == nullptr) return nullptr;
    int nArgs = static_cast<int>(args->children.size());
    if (anonymous) {
        // Without a name in the source, the node takes the one that the registration returns, so
        // it can still be found by symbol.
        node->symbol_value = declaring->registerAnonymousFunction(node)->name;
    } else {
        tScopeVar *existing = argScope->lookupSymbol(name, nArgs);
        // An entry with index -1 has no script node behind it. It is tested first because the
        // message below asks for the line of the earlier definition, which such an entry does not
        // have.
        if (existing != nullptr && existing->idxAstNode == -1) {
            return fail(functionLine,
                        "Function name \"%s\" is no allowed it has conflict with name of already registered function "
                        "in C/C++",
                        name.c_str());
        }
        if (existing != nullptr) {
            return fail(functionLine, "Function name \"%s\" is already defined with same args at line %i", name.c_str(),
                        CASTNode::getAstNodeLine(engine, existing->idxAstNode));
        }
        // The name is registered before the body is parsed, so it is already in the declaring
        // scope when the body refers to the function itself.
        if (!declareName(declaring, name, node, nArgs, functionLine)) return nullptr;
        node->symbol_value = name;
    }
    p = CLexer::skipBlanks(p, line);
    if (*p != '{') return fail(functionLine, "Expected '{'");
    bool error = false;
    CASTNode *body = nullptr;
    {
        // The loops around the declaration are not the body's to leave.
        CBreakTargetsGuard inFunction(*this, 0);
        p = parse_block(p, line, argScope, &error, &body, true);
    }
    if (p == nullptr) return nullptr;
    node->addChild(body, false);
    // Matches the pushScope above, once the arguments and body have been read.
    argScope->popScope();
    *out = node;
    return p;
}

// class := "class" word (":" word)? "{" (class_attribute | "function" (name | member_name) parameters block)* "}" ";"
// Only at the top level.
const char *CParser::parse_class(const char *p, int *line, CScope *scope, CASTNode **out) {
    if (!startsWithKeyword(p, KW_CLASS)) return nullptr;
    p = CLexer::skipBlanks(p, line);
    int classLine = *line;
    // A parent index of -1 marks a scope with nothing around it; in any nested scope the class is
    // refused.
    if (scope->idxParentScope != -1) return fail(classLine, "class keyword is not allowed");
    p = skipKeyword(p, KW_CLASS, line);
    int nameLine = *line;
    const char *nameEnd = CLexer::scanToken(engine->errors, p, nameLine);
    if (nameEnd == nullptr) return nullptr;
    // scanToken returns its starting position when no word stands there, so an unmoved end means
    // the name is missing, as in "class {".
    if (nameEnd == p) return fail(nameLine, "Expected name class");
    std::string name(p, nameEnd);
    p = CLexer::skipBlanks(nameEnd, line);
    CASTNode *baseNode = nullptr;
    if (*p == ':') {
        p = CLexer::skipBlanks(p + 1, line);
        const char *baseEnd = CLexer::scanToken(engine->errors, p, *line);
        if (baseEnd == nullptr) return nullptr;
        if (baseEnd == p) return fail(*line, "Expected class name");
        // The base class is kept as a bare name. It is not looked up here, so an unknown base
        // raises no error at this point.
        baseNode = newNode(BASE_CLASS_NODE, *line, nullptr);
        if (baseNode == nullptr) return nullptr;
        baseNode->symbol_value.assign(p, baseEnd);
        p = CLexer::skipBlanks(baseEnd, line);
    }
    if (*p != '{') return fail(*line, "Expected '{'");

    // The class node keeps the index of this scope; parse_function and parse_member_extension use
    // it to come back and declare members from outside the body.
    CScope *classScope = CScope::newScope(engine, -1);
    CASTNode *node = newNode(KEYWORD_NODE, nameLine, classScope);
    CASTNode *attributes = newNode(UNKNOWN_NODE, -1, classScope);
    CASTNode *functions = newNode(UNKNOWN_NODE, -1, classScope);
    if (node == nullptr || attributes == nullptr || functions == nullptr) return nullptr;
    node->keyword_info = KW_CLASS;
    node->symbol_value = name;
    // The order of the children matters: attributes are child 0 and functions child 1, the indices
    // parse_member_extension uses. The optional base class comes after both so that it cannot
    // shift them.
    node->addChild(attributes, false);
    node->addChild(functions, false);
    if (baseNode != nullptr) node->addChild(baseNode, false);

    for (p = CLexer::skipBlanks(p + 1, line); *p != '}'; p = CLexer::skipBlanks(p, line)) {
        if (*p == '\0') return fail(nameLine, "class \"%s\" declared is not closed", name.c_str());
        KEYWORD_TYPE keyword = CLexer::isKeyword(p);
        CASTNode *member = nullptr;
        if (keyword == KW_VAR) {
            p = parse_class_attribute(p, line, classScope, &member);
            if (p == nullptr) return nullptr;
            attributes->addChild(member, false);
        } else if (keyword == KW_FUNCTION) {
            // A look ahead past the keyword, with a copy of the line counter because
            // parse_function reads the same blanks again. It refuses an anonymous function, which
            // parse_function itself would accept.
            int scratch = *line;
            if (*skipKeyword(p, KW_FUNCTION, &scratch) == '(') return fail(*line, "Expected symbol after function");
            p = parse_function(p, line, classScope, &member);
            if (p == nullptr) return nullptr;
            functions->addChild(member, false);
        } else {
            return fail(*line, "Expected \"var\" or \"function\" keyword");
        }
    }
    p = CLexer::skipBlanks(p + 1, line);
    if (*p != ';') return fail(classLine, "class \"%s\" not end with ;", name.c_str());
    *out = node;
    return p + 1;
}

// class_attribute := "var" (attribute_names | member_name ";")
const char *CParser::parse_class_attribute(const char *p, int *line, CScope *scope, CASTNode **out) {
    CScope *declaring = scope->getCurrentScope();
    CASTNode *node = nullptr;
    p = beginVarNode(p, line, declaring, &node);
    if (p == nullptr) return nullptr;
    int attributeLine = node->line_value;
    if (!looksLikeMemberName(p)) {
        p = parseAttributeNames(*this, p, line, declaring, attributeLine, node);
        if (p != nullptr) *out = node;
        return p;
    }
    bool error = false;
    std::string className, memberName;
    CASTNode *classNode = nullptr;
    p = parse_member_name(p, line, &className, &memberName, &classNode, &error);
    if (p == nullptr) return nullptr;
    // The name goes into the scope the caller passed, not into that of the class just looked up,
    // so parse_member_extension has to pass the class's own scope.
    CASTNode *nameNode = declareVariable(*this, declaring, memberName, *line);
    if (nameNode == nullptr) return nullptr;
    node->addChild(nameNode, false);
    // A notice about a success, written to the same store as the errors. Parsing goes on, and the
    // returned position, not this entry, tells the caller that it worked.
    engine->errors.writeAtLine(*line, "registered symbol \"%s::%s\"", className.c_str(), memberName.c_str());
    p = CLexer::skipBlanks(p, line);
    if (*p != ';') return fail(*line, "expected ';' after extension class attribute");
    *out = node;
    return p + 1;
}

// member_name := name "::" name   (the class must be declared already)
const char *CParser::parse_member_name(const char *p, int *line, std::string *className, std::string *memberName,
                                       CASTNode **classNode, bool *error) {
    *error = true;
    // Counting goes into a copy until the "::" is seen, so that *line is unchanged when the text
    // turns out not to have this form.
    int nameLine = *line;
    const char *start = CLexer::skipBlanks(p, &nameLine);
    const char *end = CLexer::scanSymbolName(engine->errors, start, &nameLine);
    if (end == nullptr) return nullptr;
    const char *colons = CLexer::skipBlanks(end, &nameLine);
    // The one null that clears *error, which was set on entry; the other null returns leave it set
    // because a message has been written.
    if (colons[0] != ':' || colons[1] != ':') {
        *error = false;
        return nullptr;
    }
    *line = nameLine;
    className->assign(start, end);
    *classNode = CASTNode::findAstNode(engine, *className, KEYWORD_NODE, KW_CLASS);
    if (*classNode == nullptr) return fail(*line, "Class \"%s\" is no defined", className->c_str());
    const char *memberStart = CLexer::skipBlanks(colons + 2, line);
    const char *memberEnd = CLexer::scanSymbolName(engine->errors, memberStart, line);
    if (memberEnd == nullptr) return nullptr;
    memberName->assign(memberStart, memberEnd);
    *error = false;
    return memberEnd;
}

// member_extension := "var" member_name ";" | "function" member_name parameters block
const char *CParser::parse_member_extension(const char *p, int keyword, int *line, bool *error) {
    int scratch = *line;
    const char *afterKeyword = skipKeyword(p, keyword, &scratch);
    // Null with *error left as it was: the text is an ordinary declaration, and the caller can
    // parse it from p with its line counter untouched.
    if (!looksLikeMemberName(afterKeyword)) return nullptr;
    std::string className, memberName;
    CASTNode *classNode = nullptr;
    // This first pass only finds the class and the member's name. The declaration is then read
    // again from p with the real line counter, which is why scratch is used here.
    if (parse_member_name(afterKeyword, &scratch, &className, &memberName, &classNode, error) == nullptr) {
        *error = true;
        return nullptr;
    }
    CScope *classScope = CScope::getScopeNode(engine, classNode->idxScope);
    CASTNode *member = nullptr;
    const char *q = keyword == KW_VAR ? parse_class_attribute(p, line, classScope, &member)
                                      : parse_function(p, line, classScope, &member);
    if (q == nullptr) {
        *error = true;
        return nullptr;
    }
    // parse_class_attribute names only the child node, so the declaration node of a variable gets
    // its name here; for a function this repeats the name it already has.
    member->symbol_value = memberName;
    // Child 0 of a class node holds its attributes and child 1 its functions, as parse_class
    // builds them: "function A::f() {}" ends up in child 1 of A.
    CASTNode::getAstNode(engine, classNode->children[keyword == KW_VAR ? 0 : 1])->addChild(member, false);
    return q;
}

// keyword_symbol := keyword word   (returns where the word starts)
const char *CParser::parse_keyword_symbol(const char *p, int keyword, int *line, int *keywordLine,
                                          const char **end) {
    if (!startsWithKeyword(p, keyword)) return nullptr;
    // Blanks are passed first so that *keywordLine is the line of the keyword; *line may be
    // further on by the time the word is reached.
    p = CLexer::skipBlanks(p, line);
    *keywordLine = *line;
    p = skipKeyword(p, keyword, line);
    *end = CLexer::scanToken(engine->errors, p, *line);
    if (*end == nullptr) return nullptr;
    if (*end == p) return fail(*keywordLine, "Expected symbol");
    // The start is returned and the end handed back separately, so parse_delete can read the word
    // again as part of an expression while parse_new carries on after it.
    return p;
}

// delete := "delete" expression_node   (starting with a word; no ";" of its own: one after it is an empty statement)
const char *CParser::parse_delete(const char *p, int *line, CScope *scope, CASTNode **out) {
    int deleteLine = -1;
    const char *end = nullptr;
    p = parse_keyword_symbol(p, KW_DELETE, line, &deleteLine, &end);
    if (p == nullptr) return nullptr;
    CASTNode *node = newNode(DELETE_OBJECT_NODE, deleteLine, scope);
    if (node == nullptr) return nullptr;
    // Only the first word is kept as the symbol; p stays at its start and the full operand is
    // parsed from there. "delete list[0]" stores "list" and has the whole "list[0]" as its child.
    node->symbol_value.assign(p, end);
    CASTNode *expression = nullptr;
    p = parse_expression_node(p, line, scope, &expression);
    if (p == nullptr) return nullptr;
    node->addChild(expression, false);
    *out = node;
    return p;
}

// new := "new" word arguments
const char *CParser::parse_new(const char *p, int *line, CScope *scope, CASTNode **out) {
    int newLine = -1;
    const char *end = nullptr;
    p = parse_keyword_symbol(p, KW_NEW, line, &newLine, &end);
    if (p == nullptr) return nullptr;
    std::string className(p, end);
    // Continues from the end of the class name, not from its start as parse_delete does, because
    // the name is no expression here and must be followed by '('.
    p = CLexer::skipBlanks(end, line);
    if (*p != '(') return fail(newLine, "Expected '(' after '%s'", "new");
    CASTNode *args = nullptr;
    p = parse_list('(', ')', p, line, scope, &args);
    if (p == nullptr) return nullptr;
    // The node comes from the general list parser, so it is retyped to mark it as the arguments of
    // a call.
    args->node_type = ARGS_PASS_NODE;
    CASTNode *node = newNode(NEW_OBJECT_NODE, newLine, scope);
    if (node == nullptr) return nullptr;
    node->symbol_value = className;
    node->addChild(args, false);
    *out = node;
    return p;
}
