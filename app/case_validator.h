#pragma once
// Forces the letters of a text field into one case as they are typed or pasted.
#include <QValidator>

namespace pelicarta {

class CaseValidator : public QValidator {
    Q_OBJECT
public:
    enum class Case { Upper, Lower };
    CaseValidator(Case letterCase, QObject* parent);

    State validate(QString& input, int& pos) const override;
    QString apply(const QString& text) const;

private:
    Case case_;
};

}  // namespace pelicarta
