// The fixture of the object-model tests: a section of the real engine (SectionTest) with a folder and a document
// class made in its meta store (KsObjectModelFixture.h).
#pragma once

#include "KsObjectModelFixture.h"
#include "SectionTestSupport.h"

using ObjectModelTest = KsObjectModelFixture<SectionTest>;
