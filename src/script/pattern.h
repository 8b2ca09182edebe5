#pragma once

// Naming patterns: literal text, placeholders ("%artist%", "%_length%",
// ...), optional sections in square brackets and "$"-functions, expanded
// against one record. Every feature that names or labels a file by its tags
// goes through ExpandPattern.

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class TMetaData;

// Private characters that stand for the pattern's syntax while it is
// expanded, so that inserted text is never taken for it.
inline constexpr char16_t kSectionMarker = u'\u00A4';

// Expands Template against MetaData. Texts taken from the record, the
// settings and the command line are inserted as they are: they are never
// read as placeholders, brackets or function calls. With RelativePaths the
// three path placeholders are made relative to the folder BasePath.
// ForwardSlashes asks for "/" between folders, which paths here already use.
QString ExpandPattern(const QString &templ, const TMetaData &metaData, const QString &basePath = QString(),
                      bool relativePaths = false, bool forwardSlashes = false);

// A pattern read once and expanded against many records (a sort or a
// grouping over a whole list): Expand gives what ExpandPattern gives for the
// same arguments, without reading the template again for every record.
class TCompiledPattern {
public:
    TCompiledPattern() = default;
    explicit TCompiledPattern(const QString &templ, const QString &basePath = QString(), bool relativePaths = false,
                              bool forwardSlashes = false);

    bool IsEmpty() const { return empty_; }
    QString Expand(const TMetaData &metaData) const;
    // The same, remembering in Memo what the functions made of each set of
    // inserted values: a pass over a list, where many records give the same
    // values (one album's tracks), evaluates the functions once per set. The
    // functions depend on their arguments and the settings alone, so a memo
    // serves as long as the settings stay as they are.
    using Memo = QHash<QString, QString>;
    QString Expand(const TMetaData &metaData, Memo *memo) const;
    // Whether the pattern calls "$"-functions.
    bool HasFunctions() const { return hasFunctions_; }
    // The texts the placeholders insert for MetaData, in the pattern's
    // order: beside the settings, all that Expand's result depends on.
    void InsertedValues(const TMetaData &metaData, std::vector<QString> &values) const;
    // Expand with the calls read from the marked text for the record, as
    // EvaluateFunctions reads them, never from the tree: the yardstick the
    // tests hold the tree to.
    static QString ExpandFromText(const QString &templ, const TMetaData &metaData);
    // Whether the calls are evaluated from a tree, not read for each record.
    bool Compiled() const { return program_ != nullptr; }

private:
    struct Piece {
        enum Kind { Literal, Border, Placeholder } kind;
        qsizetype start;
        qsizetype length;
        QString name;   // a placeholder's name as written
        int fixed = -1; // the built-in placeholder it names, -1 for a field
    };

    // The pattern's calls read once into a tree, when reading them from the
    // text for each record would give the same (see pattern.cpp); null
    // when the text must be read each time.
    struct Program;

    // The placeholders' texts for MetaData, each in its piece's place.
    void FillValues(const TMetaData &metaData, QString *values) const;

    QString marked_; // the template with its syntax turned into markers
    std::vector<Piece> pieces_;
    std::vector<size_t> fieldPieces_; // the placeholders that name a field
    qsizetype borders_ = 0;
    bool empty_ = true;
    bool hasFunctions_ = false;
    QString basePath_;
    bool relativePaths_ = false;
    bool forwardSlashes_ = false;
    std::shared_ptr<const Program> program_;
};

// The program's first command-line argument, as "%_paramstr%" gives it.
// Until one is set, the running application's own first argument.
void SetPatternParamStr(const QString &arg);
QString PatternParamStr();

// Path relative to the folder Base ("../" for every level to climb); Target
// unchanged when either is not absolute.
QString RelativePathTo(const QString &base, const QString &target);
