/*
 * Decides whether a table or a feature class holds enough numeric fields: four for a table, two
 * for a feature class. Each public test runs its work inside an errors::Procedure and starts from
 * a result of false, which stands unless the shared count reaches the wanted number.
 */
#include "validity/module1.h"

#include <cstdint>

#include "errors/procedure.h"
#include "host/fields.h"

namespace Module1 {
namespace {

// Whether the fields hold at least `needed` numeric fields (small integer, integer, single,
// double); stops counting as soon as they do.
bool hasNumericFields(errors::Procedure& here, const host::Ref<host::IFields>& pFields,
                      std::int16_t needed) {
    std::int16_t count = 0;
    STEP const std::int32_t fieldCount = pFields->FieldCount();
    for (std::int32_t i = 0; i < fieldCount; ++i) {
        STEP const host::FieldType type = pFields->Field(i)->Type();
        if (type >= host::kFieldSmallInteger && type <= host::kFieldDouble) ++count;
        // Compared after each field, so the rest are not read once the answer is known: with
        // needed at 2, the types double, integer, double stop at the second. An empty field list
        // falls through to false.
        if (count >= needed) return true;
    }
    return false;
}

}  // namespace

bool ItsAValidTable(const host::Ref<host::IStandaloneTable>& pStandaloneTable) {
    bool result = false;
    errors::Procedure here("ItsAValidTable ", __FILE__, errors::Report);
    here.run([&] {
        STEP host::Ref<host::IFields> pFields = pStandaloneTable->Table()->Fields();
        STEP result = hasNumericFields(here, pFields, 4);
    });
    return result;
}

bool ItsAValidPointFC(const host::Ref<host::IFeatureClass>& pFeatureClass) {
    bool result = false;
    errors::Procedure here("ItsAValidPointFC ", __FILE__, errors::Report);
    here.run([&] {
        STEP host::Ref<host::IFields> pFields = pFeatureClass->Fields();
        STEP result = hasNumericFields(here, pFields, 2);
    });
    return result;
}

}  // namespace Module1
