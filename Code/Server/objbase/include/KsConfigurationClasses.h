// The classes of the document model whose every object is part of the vault's configuration: document types,
// folder types, extension mappings, reference types, work-area templates, workflow and project definitions with
// their states, transitions, conditions, interlocks and property assignments, navigation views, and the field-path
// definition with its levels, branches and name parts. Every such object is made by the environment's or another
// configuration object's checked makers, so the object layer makes objects of these classes only for a caller who
// may change the configuration; the objects accounts make as they work (documents, folders, searches, reports, work
// areas with their copies of a template's states and transitions, baselines) are of other classes.
#pragma once

#include <Base/Types.h>

// Whether the class of internal name is one of them (compared without regard to case); false for a null name.
bool KsIsConfigurationClassName(const OLECHAR* name);
