#include <pickfile/platform/pick_context.h>

namespace pickfile {

namespace {

// Never destroyed: the exit chain and the terminal's restore may still need
// it while the process ends.
PickContext& ProcessContext() {
  static PickContext* context = new PickContext;
  return *context;
}

PickContext* g_current = nullptr;

}  // namespace

PickContext::PickContext() = default;
PickContext::~PickContext() = default;

PickContext& CurrentContext() {
  return g_current ? *g_current : ProcessContext();
}

ContextScope::ContextScope(PickContext& context) : before_(g_current) {
  g_current = &context;
}

ContextScope::~ContextScope() {
  g_current = before_;
}

}  // namespace pickfile
