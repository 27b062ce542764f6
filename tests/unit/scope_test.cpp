// The scope tree and the AST node pool: registration and lookup rules,
// opening and closing scopes, anonymous names, pool limits and accessors.
#include "parser_fixture.h"

// The second argument is a parameter count, and -1 stands for a variable. The count is part of a
// function's key, so f with two arguments becomes "_p2_f" and does not collide with f with one.
TEST_F(ParserTest, SymbolKeysNameVariablesAndFunctions) {
    EXPECT_EQ(CScope::symbolKey("a", -1), "__a");
    EXPECT_EQ(CScope::symbolKey("f", 2), "_p2_f");
}

TEST_F(ParserTest, NamesVisibleFromEnclosingScopesCannotBeRedeclared) {
    CScope *global = CScope::getScopeNode(0);
    CScope *inner = global->pushScope();
    // The name is added after the inner scope was opened and is still found from it, so a lookup
    // walks up to the parent at the time of the call.
    ASSERT_NE(global->registerSymbol("v", nullptr, -1), nullptr);
    EXPECT_NE(inner->lookupSymbol("v", -1), nullptr);
    testing::internal::CaptureStderr();
    // The inner scope has no v of its own. The one visible from outside is enough to refuse it.
    EXPECT_EQ(inner->registerSymbol("v", nullptr, -1), nullptr);
    // Both lines are -1 because the symbols were registered without a node.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "(line -1): error var \"v\" already registered at line -1!\n");

    EXPECT_NE(inner->registerSymbol("f", nullptr, 1), nullptr);
    // Another parameter count is another function, so overloads may share a scope.
    EXPECT_NE(inner->registerSymbol("f", nullptr, 2), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(inner->registerSymbol("f", nullptr, 1), nullptr);
    // A function hides a variable of its name, not the other way round.
    EXPECT_EQ(inner->registerSymbol("f", nullptr, -1), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(global->registerSymbol("v", nullptr, 0), nullptr);
    // Lookups go outwards only, so the global scope does not see names of the inner one.
    EXPECT_EQ(global->lookupSymbol("f", 1), nullptr);
    EXPECT_EQ(inner->lookupSymbol("f", 3), nullptr);
}

// A scope with many names looks them up through its name table: the same
// answers as a small scope's, overloads included, and an undone parse takes
// its names out of the table.
TEST_F(ParserTest, ScopesWithManyNames) {
    CScope *global = CScope::getScopeNode(0);
    for (int i = 0; i < 40; i++) ASSERT_NE(global->registerSymbol("v" + std::to_string(i), nullptr, -1), nullptr);
    ASSERT_NE(global->registerSymbol("f", nullptr, 1), nullptr);
    ASSERT_NE(global->registerSymbol("f", nullptr, 3), nullptr);
    CScope *inner = global->pushScope();
    // The inner scope is empty, so every answer comes from the global scope's 40 names.
    for (int i = 0; i < 40; i++) EXPECT_NE(inner->lookupSymbol("v" + std::to_string(i), -1), nullptr) << i;
    EXPECT_EQ(inner->lookupSymbol("f", 3)->symbolRef, "_p3_f");
    // Without a parameter count the overload registered first is returned, here the one with one
    // argument.
    EXPECT_EQ(inner->lookupSymbol("f", -1)->symbolRef, "_p1_f");
    EXPECT_EQ(inner->lookupSymbol("f", 2), nullptr);
    // The names run from v0 to v39, so v40 must be missing.
    EXPECT_EQ(inner->lookupSymbol("v40", -1), nullptr);

    // The mark has to be taken before the parse, since the rollback undoes what came after it.
    CScope::tPoolMark mark = CScope::markPool();
    EXPECT_TRUE(parse("var late; function f(a, b) { }"));
    EXPECT_NE(global->lookupSymbol("f", 2), nullptr);
    CScope::rollbackPool(mark);
    EXPECT_EQ(global->lookupSymbol("late", -1), nullptr);
    // Only the overload added by the parse is gone. The one with three arguments, checked next,
    // was there before the mark.
    EXPECT_EQ(global->lookupSymbol("f", 2), nullptr);
    EXPECT_NE(global->lookupSymbol("f", 3), nullptr);
    EXPECT_NE(global->lookupSymbol("v39", -1), nullptr);
    // The name is free again after the rollback, so it can be registered without a duplicate
    // error.
    EXPECT_NE(global->registerSymbol("late", nullptr, -1), nullptr);
}

TEST_F(ParserTest, PushAndPopMoveTheCurrentScopeOfATree) {
    CScope *global = CScope::getScopeNode(0);
    CScope *a = global->pushScope();
    // Called on global again, yet the new scope opens inside a: a push goes to the current scope
    // of the tree, not to the object it is called on.
    CScope *b = global->pushScope();
    EXPECT_EQ(b->idxParentScope, a->idxScope);
    EXPECT_EQ(a->getCurrentScope(), b);
    EXPECT_EQ(a->m_subScopes.size(), 1u);
    EXPECT_EQ(b->idxBaseScope, 0);
    // The current scope is tracked by the root alone, so other scopes keep -1 here.
    EXPECT_EQ(b->idxCurrentScope, -1);
    // A pop returns the scope that is current afterwards, whichever scope of the tree it is called
    // on.
    EXPECT_EQ(b->popScope(), a);
    EXPECT_EQ(global->popScope(), global);
    // The root cannot be closed. The pop reports that with null and leaves the root current.
    EXPECT_EQ(global->popScope(), nullptr);
    EXPECT_EQ(global->getCurrentScope(), global);
}

TEST_F(ParserTest, AnonymousFunctionsCountAcrossTheProcess) {
    // Builds the smallest function node that can be registered. The two entries of its argument
    // node only serve to be counted, which gives the "_p2_" part of the key below.
    auto makeFunction = [] {
        CASTNode *function = CASTNode::newASTNode();
        CASTNode *args = CASTNode::newASTNode();
        args->children = {-1, -1};
        function->addChild(args, false);
        return function;
    };
    CScope *inner = CScope::getScopeNode(0)->pushScope();
    // The counter runs on through the process, so its value depends on earlier tests and must be
    // read first.
    int first = CScope::getAnonymousFunctionCount();
    tScopeVar *symbol = inner->registerAnonymousFunction(makeFunction());
    EXPECT_EQ(symbol->name, "_afun_" + std::to_string(first));
    EXPECT_EQ(symbol->symbolRef, "_p2__afun_" + std::to_string(first));
    // The symbol lands in the global scope although it was registered through the inner one.
    EXPECT_EQ(CScope::getScopeNode(0)->m_registeredSymbols.size(), 1u);
    reset();
    // The reset cleared the scopes but not the counter, so the next name continues with first + 1.
    EXPECT_EQ(CScope::getScopeNode(0)->registerAnonymousFunction(makeFunction())->name,
              "_afun_" + std::to_string(first + 1));
}

TEST_F(ParserTest, OutOfBoundIndexesAreReported) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(CScope::getScopeNode(99), nullptr);
    EXPECT_EQ(CASTNode::getAstNode(32767), nullptr);
    EXPECT_EQ(CASTNode::getAstNodeLine(500), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CScope node out of bound\nAst node out of bound\nAst node out of bound\n");
    // Index -1 means "no node", so these calls return their fallback values without logging
    // anything.
    testing::internal::CaptureStderr();
    EXPECT_EQ(CASTNode::getAstNode(-1), nullptr);
    EXPECT_EQ(CASTNode::getAstNodeName(-1), "undefined symbol");
    EXPECT_EQ(CASTNode::getAstNodeSourceName(-1), "unknown");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ParserTest, NodesRecordTheirSource) {
    ASSERT_TRUE(parse("a = 1;"));
    EXPECT_EQ(CASTNode::getAstNodeSourceName(statement(0)->idxAstNode), "unknown");
    sources.push_back({"game.vrl"});
    // The file just added is source 1. Nodes made from here on record it, while the first
    // statement was made under "unknown".
    setCurrentSource(1);
    ASSERT_TRUE(parse("b = 1;"));
    EXPECT_EQ(CASTNode::getAstNodeSourceName(statement(1)->idxAstNode), "game.vrl");
    EXPECT_EQ(CASTNode::getAstNodeScope(statement(1)->idxAstNode), CScope::getScopeNode(0));
}

TEST_F(ParserTest, FindAstNodeSearchesDepthFirst) {
    ASSERT_TRUE(parse("class A { };\nclass B { };\nif (x) { A = 1; }"));
    EXPECT_EQ(CASTNode::findAstNode("B", KEYWORD_NODE, KW_CLASS), statement(1));
    EXPECT_EQ(CASTNode::findAstNode("A", SYMBOL_NODE, KW_NONE)->line_value, 3);
    EXPECT_EQ(CASTNode::findAstNode("C", KEYWORD_NODE, KW_CLASS), nullptr);
}

// Parentheses, blocks and unfinished calls all run into the same limit of 512 levels, and each
// gives a single error with its line instead of exhausting the stack.
TEST_F(ParserTest, DeepNestingIsRefusedWithALine) {
    std::string parentheses = "x = " + std::string(100000, '(') + "1" + std::string(100000, ')') + ";";
    EXPECT_FALSE(parse(parentheses));
    EXPECT_EQ(errors(), "[unknown:1] nested too deeply (more than 512 levels)\n");
    reset();
    std::string blocks = "\n" + std::string(100000, '{') + std::string(100000, '}');
    EXPECT_FALSE(parse(blocks));
    EXPECT_EQ(errors(), "[unknown:2] nested too deeply (more than 512 levels)\n");
    reset();
    std::string calls;
    for (int i = 0; i < 100000; i++) calls += "f(";
    EXPECT_FALSE(parse(calls + "1" + std::string(100000, ')') + ";"));
    EXPECT_EQ(errors(), "[unknown:1] nested too deeply (more than 512 levels)\n");
    reset();
    // The counterpart to the refusals: 200 parentheses inside 10 blocks stay below the limit and
    // must parse.
    std::string nested = std::string(200, '(') + "1" + std::string(200, ')') + ";";
    EXPECT_TRUE(parse("{{{{{{{{{{" + nested + "}}}}}}}}}}")) << errors();
}
