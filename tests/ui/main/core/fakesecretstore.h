/*
 * Stands in for a real keyring by keeping names and values in a hash. While Up is false, Read,
 * Write and Remove return Unavailable and leave the entries as they are.
 */
#pragma once

// A keyring in memory for the tests; Up says whether it answers.

#include "ui/main/core/secretstore.h"

#include <QHash>

class FakeSecretStore : public SecretStore {
public:
    bool Up = true;
    QHash<QString, QString> Entries;
    // Counts Read, Write and Remove, refused ones included, but not Available.
    int Calls = 0;

    bool Available() const override { return Up; }
    Result Read(const QString &name, QString &value) override
    {
        ++Calls;
        if (!Up) {
            return Result::Unavailable;
        }
        auto it = Entries.constFind(name);
        if (it == Entries.cend()) {
            return Result::NotFound;
        }
        // The caller's value is assigned only on Ok.
        value = *it;
        return Result::Ok;
    }
    Result Write(const QString &name, const QString &value) override
    {
        ++Calls;
        if (!Up) {
            return Result::Unavailable;
        }
        Entries.insert(name, value);
        return Result::Ok;
    }
    Result Remove(const QString &name) override
    {
        ++Calls;
        if (!Up) {
            return Result::Unavailable;
        }
        // Removing the same name twice gives Ok, then NotFound.
        return Entries.remove(name) > 0 ? Result::Ok : Result::NotFound;
    }
};
