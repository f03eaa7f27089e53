#pragma once

#include <QLabel>
#include <QString>

namespace quillix::page_texts {

// Text shown as it is, never read as markup.
QLabel* plain(const QString& text, QWidget* parent = nullptr);
// Text in the headline weight.
QLabel* headline(const QString& text, QWidget* parent = nullptr);
// Wrapping text in the secondary colour.
QLabel* secondary(const QString& text, QWidget* parent = nullptr);
// Secondary text in the smaller caption size.
QLabel* caption(const QString& text, QWidget* parent = nullptr);

}  // namespace quillix::page_texts
