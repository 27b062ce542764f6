// Registration of the members of texts and of class "String".
#pragma once

class CEngine;

bool registerTextMembers(CEngine *engine);
// Class "String" (String.fromCode), a convenience: start-up goes on without it.
void registerStringLibrary(CEngine *engine);
