// The script constructor of CImage: a script vector of bit rows.
#include "engine/CImage.h"

#include "helpers/CppBindingHelper.h"

bool CImage::createFromVector(CVectorScriptVariable *rows) { return createFromRows(vectorToIntList(rows)); }
