// A context of its own for a test: what the services keep (open searches,
// learnt names, held listings) goes with the test, whatever ran before it in
// the same process.
#pragma once

#include <pickfile/platform/pick_context.h>

namespace pickfile {

struct FreshContext {
  PickContext context;
  ContextScope scope{context};
};

}  // namespace pickfile
