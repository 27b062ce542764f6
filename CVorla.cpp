// CVorla: start-up of an engine, the parse -> compile -> execute pipeline,
// expression evaluation for hosts, host access to script functions, and
// shut-down. Every entry makes its engine current on the calling thread.
#include "CVorla.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#include "core/CEngine.h"
#include "core/CState.h"
#include "core/binding/CNativeFunction.h"
#include "core/compiler/CCodeListing.h"
#include "core/compiler/CCompiler.h"
#include "core/model/CASTNode.h"
#include "core/model/CScope.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/parser/CLexer.h"
#include "core/parser/CParser.h"
#include "core/var/CConstantPool.h"
#include "core/var/CNativeConversion.h"
#include "core/var/CScriptVariable.h"
#include "core/vm/CVirtualMachine.h"
#include "utils/CIO_Utils.h"
#include "utils/CLog.h"
#include "utils/CStringUtils.h"

CVorla *CVorla::instance = nullptr;

namespace {
const char *const MAIN_CLASS_NAME = "__MainClass__";
const char *const MAIN_FUNCTION_NAME = "__mainFunction__";

CEngine *startDefaultEngine() { return CVorla::getInstance()->getEngine(); }

// The static entry points below the facade start the default engine through this.
const bool defaultStarterSet = (CEngine::setDefaultStarter(startDefaultEngine), true);
}

CVorla *CVorla::getInstance() {
    if (instance == nullptr) {
        instance = new CVorla();
        if (!instance->initialize()) exit(-1);
        CEngine::setDefault(instance->engine);
    }
    return instance;
}

CVorla *CVorla::peekInstance() { return instance; }

CVorla *CVorla::newInstance() {
    CVorla *vorla = new CVorla();
    if (vorla->initialize()) return vorla;
    delete vorla;
    return nullptr;
}

void CVorla::deleteInstance(CVorla *vorla) {
    if (vorla == nullptr || vorla->refusedWhileRunning("delete the engine")) return;
    if (vorla == instance) {
        destroy();
        return;
    }
    delete vorla;
}

bool CVorla::initialize() {
    engine = new CEngine();
    CEngineScope scope(engine);
    engine->constants = new CConstantPool();
    engine->compiler = new CCompiler(engine);
    engine->natives = new CNativeFunction();
    CState::createCurrentSet(engine);
    // The built-in object classes and functions come through the same
    // binding a host uses.
    if (!CASTNode::createProgramBody(engine) || !CScriptClass::initBuiltinClasses(engine) ||
        !registerBuiltinNatives(engine))
        return false;
    getParsedSources()->push_back({"undefined"});
    // Snapshot 0 is a copy of the set as it is now, which stays current:
    // restoring the copy over it would only make the same records again.
    CState::saveState(engine);

    engine->vm = new CVirtualMachine(engine);
    engine->objectKeeper = engine->vm;
    m_mainFunctionInfo =
        CScriptClass::getIdxScriptFunctionObjectByClassFunctionName(engine, MAIN_CLASS_NAME, MAIN_FUNCTION_NAME);
    if (m_mainFunctionInfo == -1) return false;
    m_initialized = true;
    return true;
}

bool CVorla::refusedWhileRunning(const char *action) {
    CEngineScope scope(engine);
    return engine->vm != nullptr && engine->vm->refusedWhileRunning(action);
}

bool CVorla::parse(const std::string &text, const char *filename) { return parseSource(text, filename, ""); }

bool CVorla::parseSource(const std::string &text, const char *filename, const std::string &canonicalPath) {
    if (!m_initialized || refusedWhileRunning("evaluate")) return false;
    CEngineScope scope(engine);
    clearErrors();
    int idxSource = -1;
    if (filename != nullptr) {
        idxSource = engine->errors.registerSource(filename, canonicalPath);
        if (idxSource == -1) return false;
    }
    return parseSource(text, idxSource);
}

bool CVorla::parseSource(const std::string &text, int idxSource) {
    setCurrentSource(idxSource);
    // A failed parse is undone, so the next evaluation meets the tree and
    // the scopes as they were; only the file name stays registered, not the
    // files it imported, so that the next evaluation reads them again.
    CASTNode::tPoolMark nodes = CASTNode::markPool(engine);
    CScope::tPoolMark scopes = CScope::markPool(engine);
    const size_t sources = engine->errors.sourceCount();
    // A file may start with the UTF-8 byte-order mark; it is no part of the program.
    const size_t start = CLexer::byteOrderMarkLength(text.data(), text.size());
    CParser parser(engine);
    if (!CLexer::checkSource(engine->errors, text.data() + start, text.size() - start) ||
        !parser.parseProgram(text.c_str() + start)) {
        CASTNode::rollbackPool(engine, nodes);
        CScope::rollbackPool(engine, scopes);
        engine->errors.dropSourcesAfter(sources);
        setCurrentSource(-1);
        return false;
    }
    return true;
}

namespace {
// The whole file as text, or false after the loader's own message.
bool readFile(CEngine *engine, const char *filename, std::string *text) {
    clearErrors();
    if (filename == nullptr) {
        engine->errors.write(HOST_SOURCE, 0, "No file name given");
        return false;
    }
    int length = 0;
    char *buffer = CIO_Utils::loadFile(filename, &length);
    if (buffer == nullptr) return false;
    // Every byte of the file, NULs included: the length counts the terminator.
    text->assign(buffer, static_cast<size_t>(length - 1));
    free(buffer);
    return true;
}

// The file's path with links and "." and ".." resolved, which an import of
// it by any spelling of its path finds (empty when it cannot be resolved).
std::string canonicalFilePath(const char *filename) {
    std::error_code failure;
    std::filesystem::path path = std::filesystem::canonical(filename, failure);
    return failure ? std::string() : path.string();
}
}

bool CVorla::parse_file(const char *filename) {
    if (refusedWhileRunning("evaluate")) return false;
    CEngineScope scope(engine);
    std::string text;
    return readFile(engine, filename, &text) && parseSource(text, filename, canonicalFilePath(filename));
}

bool CVorla::compile() {
    if (!m_initialized || refusedWhileRunning("evaluate")) return false;
    CEngineScope scope(engine);
    clearErrors();
    CScriptFunctionObject::removeScriptDefinedEntries(engine);
    m_mainFunctionInfo =
        CScriptClass::getIdxScriptFunctionObjectByClassFunctionName(engine, MAIN_CLASS_NAME, MAIN_FUNCTION_NAME);
    CScriptFunctionObject *main = CScriptFunctionObject::getScriptFunctionObject(engine, m_mainFunctionInfo);
    if (main == nullptr) return false;
    CCompiler *compiler = engine->compiler;
    // A failed compile or link leaves no script function or class behind.
    if (!compiler->compile(0, main) || !compiler->linkFunctions()) {
        CScriptFunctionObject::removeScriptDefinedEntries(engine);
        return false;
    }
    return makeMainObject();
}

bool CVorla::makeMainObject() {
    if (engine->mainObject == nullptr)
        engine->mainObject = CScriptVariable::instanceScriptVariableByClassName(engine, MAIN_CLASS_NAME);
    return engine->mainObject != nullptr;
}

bool CVorla::execute() {
    if (!m_initialized || refusedWhileRunning("evaluate")) return false;
    CEngineScope scope(engine);
    clearErrors();
    CScriptFunctionObject *main = CScriptFunctionObject::getScriptFunctionObject(engine, m_mainFunctionInfo);
    return engine->vm->execute(main, engine->mainObject, std::vector<tStackElement>()) != nullptr;
}

// A failed parse or compile leaves the program as the last good evaluation
// left it (its tree, scopes and sources), so the next evaluation does not
// meet the failed text again.
bool CVorla::parseAndCompile(const std::string &text, const char *filename, const std::string &canonicalPath) {
    if (!m_initialized || refusedWhileRunning("evaluate")) return false;
    CASTNode::tPoolMark nodes = CASTNode::markPool(engine);
    CScope::tPoolMark scopes = CScope::markPool(engine);
    const size_t sources = engine->errors.sourceCount();
    if (parseSource(text, filename, canonicalPath) && compile()) return true;
    CASTNode::rollbackPool(engine, nodes);
    CScope::rollbackPool(engine, scopes);
    engine->errors.dropSourcesAfter(sources);
    return false;
}

bool CVorla::eval(const std::string &text, bool run, const char *filename) {
    CEngineScope scope(engine);
    if (!parseAndCompile(text, filename, "")) return false;
    return !run || execute();
}

bool CVorla::eval_file(const char *filename, bool run) {
    if (refusedWhileRunning("evaluate")) return false;
    CEngineScope scope(engine);
    std::string text;
    if (!readFile(engine, filename, &text) || !parseAndCompile(text, filename, canonicalFilePath(filename)))
        return false;
    return !run || execute();
}

namespace {
// Whether the last statement of the program body is an expression whose
// value a session shows: not an assignment, whose value is the one just given.
bool endsWithShownExpression(const CEngine *engine, size_t bodyChildrenBefore) {
    const CASTNode *body = CASTNode::getAstNode(engine, 0);
    if (body == nullptr || body->children.size() <= bodyChildrenBefore) return false;
    const CASTNode *last = CASTNode::getAstNode(engine, body->children.back());
    if (last == nullptr || last->node_type != EXPRESSION_NODE || last->children.empty()) return false;
    const CASTNode *root = CASTNode::getAstNode(engine, last->children[0]);
    return root != nullptr && !(root->operator_info >= OP_ASSIGN && root->operator_info <= OP_MOD_ASSIGN);
}

// The index of the parsed source named `name`, registered on first use.
int sessionSource(const char *name) {
    const std::vector<tInfoParsedSource> *sources = getParsedSources();
    for (size_t i = 0; sources != nullptr && i < sources->size(); i++)
        if ((*sources)[i].filename == name) return static_cast<int>(i);
    return registerSource(name);
}
}  // namespace

// Only the entry is compiled: the functions and classes of earlier entries
// stay as they are, and so do the objects made of them and the globals that
// hold them. (Compiling the whole program again would make every function
// and class anew under objects that still refer to the old ones.)
bool CVorla::evalEntry(const std::string &text, const char *source, const tStackElement **value) {
    *value = nullptr;
    if (!m_initialized || refusedWhileRunning("evaluate")) return false;
    CEngineScope scope(engine);
    clearErrors();
    const int idxSource = sessionSource(source != nullptr ? source : UNNAMED_SOURCE);
    CScriptFunctionObject *main = CScriptFunctionObject::getScriptFunctionObject(engine, m_mainFunctionInfo);
    if (idxSource == -1 || main == nullptr) return false;
    CASTNode::tPoolMark nodes = CASTNode::markPool(engine);
    CScope::tPoolMark scopes = CScope::markPool(engine);
    const CScriptFunctionObject::tEntriesMark entries = CScriptFunctionObject::markEntries(engine);
    const int constantsBefore = engine->constants->count();
    if (!parseSource(text, idxSource)) return false;
    const size_t firstChild = nodes.empty() ? 0 : nodes[0];
    const bool shown = endsWithShownExpression(engine, firstChild);
    CCompiler *compiler = engine->compiler;
    if (!compiler->compile(0, main, firstChild) || !compiler->linkFunctions()) {
        // The program goes back to what the earlier entries made; the error
        // entries stay.
        CScriptFunctionObject::removeEntriesAfter(engine, entries);
        CASTNode::rollbackPool(engine, nodes);
        CScope::rollbackPool(engine, scopes);
        main->freeCode();
        return false;
    }
    if (!makeMainObject()) return false;
    // Run forms point at constant cells, which the pool moves when it grows:
    // the functions of earlier entries make theirs again at their next run.
    if (engine->constants->count() != constantsBefore)
        for (CScriptFunctionObject *function : *engine->functions) function->freeRunForm();
    if (engine->vm->execute(main, engine->mainObject, std::vector<tStackElement>()) == nullptr) return false;
    if (shown) *value = engine->vm->getLastStackValue();
    return true;
}

const tStackElement *CVorla::evalResult(const std::string &text) {
    CEngineScope scope(engine);
    if (!parseAndCompile(text, nullptr, "") || !execute()) return nullptr;
    return engine->vm->getLastStackValue();
}

namespace {
// A result of the wrong type ends the process, as hosts of these calls expect
// a value of the asked type or nothing at all.
void failEvalType(const char *function, const std::string &text, const tStackElement *result) {
    fprintf(stderr, "%s(...): Error evaluating \"%s\". Property:0x%X", function, text.c_str(), result->properties);
    exit(-1);
}
}

int CVorla::eval_int(const std::string &text) {
    const tStackElement *result = getInstance()->evalResult(text);
    if (result == nullptr) return 0;
    if (!(result->properties & STK_TYPE_INTEGER)) failEvalType("eval_int", text, result);
    return stackElementInt(*result);
}

bool CVorla::eval_bool(const std::string &text) {
    const tStackElement *result = getInstance()->evalResult(text);
    if (result == nullptr) return false;
    if (!(result->properties & STK_TYPE_BOOL)) failEvalType("eval_bool", text, result);
    return stackElementBool(*result);
}

float CVorla::eval_float(const std::string &text) {
    const tStackElement *result = getInstance()->evalResult(text);
    if (result == nullptr) return 0.0f;
    if (!(result->properties & STK_TYPE_FLOAT)) failEvalType("eval_float", text, result);
    return stackElementFloat(*result);
}

std::string CVorla::eval_string(const std::string &text) {
    const tStackElement *result = getInstance()->evalResult(text);
    if (result == nullptr) return "---";
    if (!(result->properties & STK_TYPE_STRING)) failEvalType("eval_string", text, result);
    return reinterpret_cast<const char *>(result->value);
}

const tStackElement *CVorla::typedEvalResult(const std::string &text, unsigned short type, const char *wanted) {
    CEngineScope scope(engine);
    const tStackElement *result = evalResult(text);
    if (result == nullptr || (result->properties & type)) return result;
    engine->errors.write(engine->errors.currentSourceName(), 1, "The result of the evaluation is not %s", wanted);
    return nullptr;
}

std::optional<int> CVorla::evalInt(const std::string &text) {
    const tStackElement *result = typedEvalResult(text, STK_TYPE_INTEGER, "an integer");
    return result != nullptr ? std::optional<int>(stackElementInt(*result)) : std::nullopt;
}

std::optional<bool> CVorla::evalBool(const std::string &text) {
    const tStackElement *result = typedEvalResult(text, STK_TYPE_BOOL, "a bool");
    return result != nullptr ? std::optional<bool>(stackElementBool(*result)) : std::nullopt;
}

std::optional<float> CVorla::evalFloat(const std::string &text) {
    const tStackElement *result = typedEvalResult(text, STK_TYPE_FLOAT, "a float");
    return result != nullptr ? std::optional<float>(stackElementFloat(*result)) : std::nullopt;
}

std::optional<std::string> CVorla::evalString(const std::string &text) {
    const tStackElement *result = typedEvalResult(text, STK_TYPE_STRING, "a text");
    if (result == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char *>(result->value));
}

std::optional<std::string> CVorla::evalText(const std::string &text) {
    CEngineScope scope(engine);
    if (!parse(text, nullptr) || !compile() || !execute()) return std::nullopt;
    const tStackElement *result = engine->vm->getLastStackValue();
    if (result == nullptr) return std::nullopt;
    const tStackElement value = *result;
    return valueText(value);
}

std::optional<std::string> CVorla::valueText(const tStackElement &value) {
    CEngineScope scope(engine);
    std::string text;
    if (!engine->vm->valueText(value, text)) return std::nullopt;
    return text;
}

const char *CVorla::errorMessage() const { return engine->errors.text(); }

std::vector<std::string> CVorla::sourceFiles() const {
    std::vector<std::string> files;
    const std::vector<tInfoParsedSource> *sources = engine->errors.getParsedSources();
    for (size_t i = 0; sources != nullptr && i < sources->size(); i++)
        if (!(*sources)[i].canonicalPath.empty()) files.push_back((*sources)[i].canonicalPath);
    return files;
}

int CVorla::saveState() {
    CEngineScope scope(engine);
    clearErrors();
    return CState::saveState(engine);
}

bool CVorla::setState(int index) {
    CEngineScope scope(engine);
    clearErrors();
    return CState::setState(engine, index);
}

bool CVorla::deleteState(int index) {
    CEngineScope scope(engine);
    clearErrors();
    return CState::deleteState(engine, index);
}

const char *CVorla::getErrorMsg() { return getErrorStoreText(); }

void CVorla::setVectorInfoParsedFiles(std::vector<tInfoParsedSource> *files) { bindParsedSources(files); }

void CVorla::destroyMainObject() {
    if (refusedWhileRunning("delete the main object")) return;
    CEngineScope scope(engine);
    CScriptVariable::destroy(engine->mainObject);
    engine->mainObject = nullptr;
}

CScriptVariable *CVorla::getMainObject() { return engine->mainObject; }

CVirtualMachine *CVorla::getVirtualMachine() { return engine->vm; }

void CVorla::setTimeLimit(unsigned milliseconds) { engine->vm->setTimeLimit(milliseconds); }

void CVorla::setScriptArguments(std::vector<std::string> arguments) {
    engine->scriptArguments = std::move(arguments);
}

bool CVorla::setMaxCallDepth(int depth) { return engine->vm->setMaxCallDepth(depth); }

bool CVorla::setMaxStringLength(size_t bytes) { return engine->vm->setMaxStringLength(bytes); }

void CVorla::setMemoryLimit(size_t bytes) { engine->memoryLimit = bytes; }

void CVorla::setInterruptHandler(std::function<bool()> handler) {
    engine->vm->setInterruptHandler(std::move(handler));
}

const tStackElement *CVorla::callScriptFunction(CScriptFunctionObject *function, CScriptVariable *object,
                                                const std::vector<tStackElement> &arguments) {
    CEngineScope scope(engine);
    clearErrors();
    if (function == nullptr) {
        engine->errors.write(HOST_SOURCE, 0, "No function given");
        return nullptr;
    }
    return engine->vm->execute(function, object, arguments);
}

bool CVorla::bindTarget(const std::string &access, tBoundScriptFunction *bound) {
    bound->engineAlive = engine->lifeToken();
    bound->vorla = this;
    bound->access = access;
    bound->programSeen = engine->functionPositionsChanged;
    return getScriptObjectFromFunctionAccess(access, &bound->object, &bound->function, bound->argumentCount);
}

tStackElement CVorla::hostObjectArgument(int idxClass, void *object) {
    if (object == nullptr) return {STK_TYPE_NULL, 0, nullptr};
    CEngineScope scope(engine);
    // Tracked from the start, as a host function's object result is: the
    // run that gets it lets it go when nothing of the script holds it.
    CScriptVariable *wrapper = CScriptVariable::instanceScriptVariableByIdx(engine, idxClass, object);
    if (wrapper == nullptr) return STACK_ELEMENT_UNDEFINED;
    if (!wrapper->initSharedPtr(false)) {
        CScriptVariable::destroy(wrapper);
        return STACK_ELEMENT_UNDEFINED;
    }
    return {STK_TYPE_OBJECT, 0, wrapper};
}

bool CVorla::resultToNative(const tStackElement &result, int idxClass, intptr_t *word, std::string &why) {
    CEngineScope scope(engine);
    tStackElement value = result;
    if (idxClass > IDX_CLASS_STACK_ELEMENT) {
        if (stackElementType(value) == STK_TYPE_NULL) {
            *word = 0;
            return true;
        }
        // An object of an unrelated class is refused before any cast is tried.
        const CScriptVariable *object =
            (value.properties & STK_TYPE_OBJECT) ? static_cast<const CScriptVariable *>(value.varRef) : nullptr;
        if (object != nullptr && !CScriptClass::isIdxClassInstanceOf(engine, object->idxScriptClass, idxClass)) {
            why = "cannot convert " + CScriptClass::readableTypeName(engine, object->idxScriptClass) + " into " +
                  CScriptClass::readableTypeName(engine, idxClass);
            return false;
        }
    }
    return stackElementToNativeArgument(engine, &value, idxClass, word, why);
}

const tStackElement *CVorla::callBound(tBoundScriptFunction &bound, const std::vector<tStackElement> &arguments) {
    CEngineScope scope(engine);
    // Every compilation and restore makes the function objects anew (and
    // counts in functionPositionsChanged); the main object may go on its own.
    const bool current = bound.programSeen == engine->functionPositionsChanged &&
                         bound.access.find('.') == std::string::npos && bound.object == engine->mainObject &&
                         bound.object != nullptr;
    if (!current && !bindTarget(bound.access, &bound)) return nullptr;
    return callScriptFunction(bound.function, bound.object, arguments);
}

void CVorla::printGeneratedCode(tFunctionInfo *info) {
    if (info != nullptr) CCodeListing(engine).printGeneratedCode(info);
}

void CVorla::printGeneratedCode_Recursive(tFunctionInfo *info) {
    if (info != nullptr) CCodeListing(engine).printGeneratedCode_Recursive(info);
}

void CVorla::printGeneratedCodeAllClasses() { CCodeListing(engine).printGeneratedCodeAllClasses(); }

namespace {
void logAccessError(const char *format, const std::string &path, const std::string &part) {
    CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, format, path.c_str(), part.c_str());
}
}

bool CVorla::getScriptObjectFromFunctionAccess(const std::string &access, CScriptVariable **object,
                                               CScriptFunctionObject **function, int argumentCount) {
    CEngineScope scope(engine);
    clearErrors();
    if (object == nullptr || function == nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "No place given for the object and the function");
        return false;
    }
    std::vector<std::string> parts = CStringUtils::split(access, '.');
    CScriptFunctionObject *main = CScriptFunctionObject::getScriptFunctionObject(engine, m_mainFunctionInfo);
    if (main == nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "m_mainFunctionInfo is not initialized");
        return false;
    }
    *object = nullptr;
    *function = nullptr;
    std::string last = parts.empty() ? std::string() : parts.back();
    // Of the functions named `last`: the first one, and the first that takes
    // the argument count.
    bool named = false;
    auto consider = [&](CScriptFunctionObject *candidate) {
        if (candidate == nullptr) return;
        if (!named) *function = candidate;
        named = true;
        if (argumentCount >= 0 && static_cast<int>(candidate->args.size()) == argumentCount &&
            static_cast<int>((*function)->args.size()) != argumentCount)
            *function = candidate;
    };

    if (parts.size() <= 1) {
        for (int idx : main->localFunctions) {
            CScriptFunctionObject *candidate = CScriptFunctionObject::getScriptFunctionObject(engine, idx);
            if (candidate != nullptr && candidate->symbol.name == last) consider(candidate);
        }
        *object = engine->mainObject;
    } else {
        CScriptVariable *current = nullptr;
        for (size_t i = 0; i < main->localVariables.size(); i++) {
            if (main->localVariables[i].name != parts[0]) continue;
            const tStackElement *slot = engine->vm->getGlobalSlot(static_cast<int>(i));
            if (slot == nullptr) {
                CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "cannot access i (%i)", static_cast<int>(i));
                return false;
            }
            if (slot->properties & STK_TYPE_OBJECT) current = static_cast<CScriptVariable *>(slot->varRef);
            break;
        }
        if (current == nullptr) {
            logAccessError("error evaluating \"%s\". Variable name \"%s\" doesn't exist", access, parts[0]);
            return false;
        }
        for (size_t i = 1; i + 1 < parts.size(); i++) {
            tSymbolValue *member = current->getVariableSymbol(parts[i]);
            if (member == nullptr) {
                logAccessError("error evaluating \"%s\". Variable name \"%s\" doesn't exist", access, parts[i]);
                return false;
            }
            if (!(member->element.properties & STK_TYPE_OBJECT)) {
                logAccessError("error evaluating \"%s\". Variable name \"%s\" not script variable", access, parts[i]);
                return false;
            }
            current = static_cast<CScriptVariable *>(member->element.varRef);
        }
        bool slotFound = false;
        for (size_t i = 0; i < current->functionSymbols.size(); i++) {
            if (current->functionName(i) != last) continue;
            slotFound = true;
            const tStackElement &element = current->functionSymbols[i].element;
            if (element.properties & STK_TYPE_FUNCTION)
                consider(reinterpret_cast<CScriptFunctionObject *>(element.value));
        }
        if (!slotFound) {
            logAccessError("error evaluating \"%s\". Cannot find function \"%s\"", access, last);
            return false;
        }
        *object = current;
    }
    if (*function == nullptr) {
        logAccessError("error evaluating \"%s\". Variable name \"%s\" is not function type", access, last);
        return false;
    }
    if (argumentCount >= 0 && static_cast<int>((*function)->args.size()) != argumentCount) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "error evaluating \"%s\". No function \"%s\" takes %i arguments",
                    access.c_str(), last.c_str(), argumentCount);
        *function = nullptr;
        return false;
    }
    return true;
}

void CVorla::destroy() {
    if (instance != nullptr && instance->refusedWhileRunning("delete the engine")) return;
    CVorla *vorla = getInstance();
    CEngine::setDefault(nullptr);
    instance = nullptr;
    delete vorla;
}

// The engine goes in the reverse order of its start-up: what the machine
// holds, the machine, the compiler's constants, the registries, the native
// callables, the type tables, and last the pools they all drew on.
CVorla::~CVorla() {
    if (engine == nullptr) return;
    {
        CEngineScope scope(engine);
        if (engine->vm != nullptr) engine->vm->resetGlobals();
        CScriptVariable::destroy(engine->mainObject);
        engine->mainObject = nullptr;
        delete engine->vm;
        engine->vm = nullptr;
        engine->objectKeeper = nullptr;
        delete engine->compiler;
        engine->compiler = nullptr;
        delete engine->constants;
        engine->constants = nullptr;
        if (engine->functions != nullptr) CScriptFunctionObject::removeScriptDefinedEntries(engine);
        CState::destroyAll(engine);
        delete engine->natives;
        engine->natives = nullptr;
        CScriptClass::destroyTypeTables(engine);
    }
    delete engine;
}
