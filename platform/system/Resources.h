// The resources the executable carries (sounds, cursors), looked up by name
// without regard to case, as the program's callers pass names in mixed case.
#pragma once

#include <QByteArray>
#include <QString>

namespace quorvex {

// Registers the compiled-in resources; safe to call more than once.
void InitResources();

// The resource path of `name` (any case, without extension) in a resource
// folder such as ":/sounds"; empty when there is none.
QString FindResource(const QString& folder, const QString& name);

// The bytes of that resource; empty when there is none.
QByteArray ResourceBytes(const QString& folder, const QString& name);

}  // namespace quorvex
