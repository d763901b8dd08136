#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

// The saved properties of a control, as the form hosting it keeps them: named values in the
// order they were written. A control writes its properties into the bag and reads them back
// when the form creates it again.
class PropertyBag {
public:
    // A name written again keeps its place.
    void WriteProperty(const QString& name, const QVariant& value) {
        for (auto& [n, v] : m_values)
            if (n == name) {
                v = value;
                return;
            }
        m_values.append({name, value});
    }
    // The stored value, or defaultValue when the bag has none under that name.
    QVariant ReadProperty(const QString& name, const QVariant& defaultValue) const {
        for (const auto& [n, v] : m_values)
            if (n == name) return v;
        return defaultValue;
    }
    QStringList Names() const {
        QStringList names;
        for (const auto& entry : m_values) names.append(entry.first);
        return names;
    }

private:
    QList<std::pair<QString, QVariant>> m_values;
};
