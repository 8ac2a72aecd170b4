/*
 * Walks the published fields in order, keeps those flagged for the conditioning face, and reads
 * and words each from the given status.
 */
#include "gateway/ConditioningFields.h"

#include "gateway/PublishedFields.h"

namespace olvek {

std::vector<ConditioningField> ConditioningFields(const GatewayStatus& status) {
  std::vector<ConditioningField> fields;
  for (const PublishedField& field : PublishedFields()) {
    if (!(field.faces & kFaceConditioning)) continue;
    const QVariant value = field.read(status);
    fields.push_back({field.name, value, FieldText(field, value)});
  }
  return fields;
}

}  // namespace olvek
