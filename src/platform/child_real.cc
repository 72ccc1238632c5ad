// Starting child programs on the host.
#include <cstdlib>

#include "platform/child.h"
#include "platform/errors.h"

namespace jx {

namespace {

class RealChildRunner : public ChildRunner {
public:
    void run(const std::string&, const std::vector<std::string>&, const std::string&) override {
        raise_error(kIllegalFunctionCall);
    }
    std::string environment(const std::string& name) override {
        const char* value = std::getenv(name.c_str());
        return value == nullptr ? std::string() : std::string(value);
    }
};

}  // namespace

std::unique_ptr<ChildRunner> make_real_child_runner() {
    return std::make_unique<RealChildRunner>();
}

}  // namespace jx
