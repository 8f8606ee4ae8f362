// Printing Kamvio's failure reports.
#include "kamvio/kamvio_failures.h"

// Prints each report through its table row; even a lone ok report yields 1.
int finish_kamvio(const std::vector<KamvioReport>& reports) {
    for (const KamvioReport& r : reports) print_failure(failure_row(KAMVIO_TEXTS, r.failure), r.details);
    return reports.empty() ? 0 : 1;
}
