#include "platform/machine.h"
namespace platform::detail {
namespace {
class stub final : public device {
 public:
  bool open(uint32_t&, uint32_t&, bool, std::string& why) override { why = "not built"; return false; }
  void tick(const screen&, uint64_t) override {}
  uint64_t interval() const override { return 0; }
  bool haskeys() const override { return false; }
  void close() override {}
};
}
std::unique_ptr<device> maketerminal() { return std::make_unique<stub>(); }
}
