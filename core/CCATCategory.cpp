/// @brief CCATCategory.
#include "core/CCATCategory.h"

bool CCATCategory::AddCategory(CCATCategory* /*category*/) {
  return false;
}

bool CCATCategory::AddDocument(CCATDocument* /*document*/) {
  return false;
}
