#pragma once

#include <QMessageBox>

#include <memory>

namespace quillix {

// The alert that explains how to change a candidate's frequency.
std::unique_ptr<QMessageBox> frequencyHelpAlert();

}  // namespace quillix
