#pragma once
// The command bridge: TCommandController holds the 66 commands of the page,
// runs one by name with its parameter list and returns the reply text that
// becomes the response body. Every call is logged; a handler's error becomes
// the reply "false" and goes no further.
//
// One controller exists for the program's life (the global
// `CommandController`), created with all commands registered before the main
// block runs. Thread: user-interface thread only.

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Reading a parameter that was not given.
class EListError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// The ordered parameters of a command call, index 0 first.
class TParamList {
 public:
  TParamList() = default;
  TParamList(std::vector<std::string> items) : items_(std::move(items)) {}  // NOLINT: lists convert freely
  size_t Count() const { return items_.size(); }
  // Raises EListError beyond the list, as a string list does.
  const std::string& operator[](size_t index) const;
  const std::vector<std::string>& Items() const { return items_; }

 private:
  std::vector<std::string> items_;
};

using TCommandHandler = void (*)(const TParamList& params, std::string& reply);

// One registered handler. A command with a null handler runs, is logged,
// and replies with an empty body.
class TCommand {
 public:
  explicit TCommand(TCommandHandler handler) : Handler(handler) {}
  void Run(const TParamList& params, std::string& reply) const {
    if (Handler) Handler(params, reply);
  }
  const TCommandHandler Handler;
};

class TCommandController {
 public:
  // An empty controller; RegisterAllCommands fills it with the table.
  TCommandController() = default;

  void RegisterCommand(const std::string& name, TCommandHandler handler);
  // Clears the reply, runs the named command (matched without regard to
  // case) and logs it. An unknown name does nothing.
  void Execute(const std::string& name, const TParamList& params, std::string& reply);

  bool Has(const std::string& name) const;
  // The registered names in registration order.
  const std::vector<std::string>& Names() const { return order_; }

 private:
  struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  std::map<std::string, std::unique_ptr<TCommand>, NameLess> commands_;
  std::vector<std::string> order_;
};

// Registers the page's 66 commands in the table's order.
void RegisterAllCommands(TCommandController& controller);

extern TCommandController* CommandController;
