// Highlighting of BasicScript for the script editor (QScintilla has no lexer for it):
// comments from "'" or REM to the end of the line, keywords without regard to case, strings in
// double quotes (a doubled quote stays inside), numbers.
#pragma once

#include <Qsci/qscilexercustom.h>

namespace pt::ui {

class TBasicLexer : public QsciLexerCustom {
public:
    enum Style { Default = 0, Comment = 1, Keyword = 2, String = 3, Number = 4 };

    explicit TBasicLexer(QObject* parent = nullptr);
    const char* language() const override { return "BasicScript"; }
    QString description(int style) const override;
    void styleText(int start, int end) override;
};

} // namespace pt::ui
