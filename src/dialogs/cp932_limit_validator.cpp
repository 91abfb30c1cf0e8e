#include "dialogs/cp932_limit_validator.h"

#include "settings/cp932.h"

namespace owl {

Cp932LimitValidator::Cp932LimitValidator(std::size_t maxBytes, QObject* parent)
    : QValidator(parent), m_maxBytes(maxBytes)
{
}

QValidator::State Cp932LimitValidator::validate(QString& input, int&) const
{
    const std::string utf8 = input.toStdString();
    return isCp932Encodable(utf8) && cp932Length(utf8) <= m_maxBytes ? Acceptable : Invalid;
}

} // namespace owl
