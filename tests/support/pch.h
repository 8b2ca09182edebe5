#pragma once

// Headers precompiled for the test programs, on top of src/pch.h: the test
// framework and the JSON library are the heaviest includes of every test.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>
