// A station in miniature for the store's load tests: one session, one run after another,
// each reserving a number and finishing it with a record, as gangor will.
//   store_taker URL STATION COUNT JOURNAL SEED
//     Up to COUNT runs; each ends used, released, spent or kept as SEED's sequence says.
//     Every finish that returned prints "VERDICT VALUE RUN"; "waiting" once each time the
//     store is out of reach. A finish the store cannot take is kept in JOURNAL and written
//     when it answers; the store out of reach is waited for (at most two minutes).
//   store_taker URL STATION hold
//     Reserves one number, then holds a transaction that marks it used with a record and
//     prints "holding": for a kill in the middle of a transaction.
//   store_taker URL STATION lock
//     Holds a transaction that has locked every free number (PostgreSQL) and prints
//     "locking": every other run finds them being taken.
// Exit status 0, or 2 with the store's refusal on standard error.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "production/store_internal.h"
#include "production/store_journal.h"

namespace {

bool in_reach(const store_result &r) { return r.status != STORE_UNREACHABLE && r.status != STORE_BUSY; }

template <class Call>
store_result patiently(Call call) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  bool said = false;
  for (;;) {
    store_result r = call();
    if (in_reach(r) || std::chrono::steady_clock::now() > deadline) return r;
    if (!said) {
      printf("waiting\n");
      fflush(stdout);
      said = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int refused(const store_result &r) {
  fprintf(stderr, "store_taker: %s\n", r.message.c_str());
  return 2;
}

std::string record_of(const store_run &run, const store_number &n, store_verdict verdict) {
  const char *outcome = verdict == VERDICT_USED ? "programmed" : verdict == VERDICT_KEPT ? "interrupted" : "rejected";
  return "{\"tool\":\"store_taker\",\"run\":\"" + run.id + "\",\"serial\":{\"number\":" + n.value +
         "},\"outcome\":\"" + outcome + "\"}";
}

int hold(store &s, const store_session &session) {
  store_run run = store_new_run(session, 1, 1);
  store_number n;
  store_result r = store_reserve(s, run, nullptr, &n);
  if (!r.ok()) return refused(r);
  r = store_transaction(s, [&](db_connection &db) {
    db_reply reply = db.run("INSERT INTO run_records (run, session, line, number, verified, stored) "
                            "VALUES (?, ?, '{}', ?, 1, 'now') RETURNING id",
                            {run.id, std::to_string(session.id), std::to_string(n.id)});
    if (reply.ok())
      reply = db.run("UPDATE serial_numbers SET state = 'used', record = ?, verified = 1 WHERE id = ?",
                     {reply.rows.at(0)[0], std::to_string(n.id)});
    if (reply.ok()) {
      printf("holding %s\n", n.value.c_str());
      fflush(stdout);
      pause();
    }
    return reply;
  });
  return refused(r);
}

int lock_free_numbers(store &s) {
  store_result r = store_transaction(s, [&](db_connection &db) {
    db_reply reply = db.run("SELECT id FROM serial_numbers WHERE state = 'free' FOR UPDATE", {});
    if (reply.ok()) {
      printf("locking %zu\n", reply.rows.size());
      fflush(stdout);
      pause();
    }
    return reply;
  });
  return refused(r);
}

}  // namespace

int main(int argc, char *argv[]) {
  if (argc != 4 && argc != 6) {
    fprintf(stderr, "usage: store_taker URL STATION COUNT JOURNAL SEED | URL STATION hold|lock\n");
    return 1;
  }
  std::string url = argv[1], station = argv[2];
  store_handle s;
  store_result r = patiently([&] { return store_open(url, STORE_USE, "store_taker", &s); });
  if (!r.ok()) return refused(r);
  std::vector<store_kept_finish> kept;
  std::string journal = argc == 6 ? argv[4] : "";
  if (!journal.empty()) {
    r = patiently([&] { return store_write_kept(*s, journal, &kept); });
    if (!r.ok()) return refused(r);
  }
  store_session session;
  r = patiently([&] { return store_begin_session(*s, station, &session); });
  if (!r.ok()) return refused(r);
  if (argc == 4) return std::string(argv[3]) == "lock" ? lock_free_numbers(*s) : hold(*s, session);

  int count = atoi(argv[3]);
  std::mt19937 random(static_cast<unsigned>(atoi(argv[5])));
  bool waiting_in_journal = false;
  for (int k = 1; k <= count; k++) {
    if (waiting_in_journal) {
      r = patiently([&] { return store_write_kept(*s, journal, &kept); });
      if (!r.ok()) return refused(r);
      waiting_in_journal = false;
    }
    store_run run = store_new_run(session, 1, k);
    store_number n;
    r = patiently([&] { return store_reserve(*s, run, nullptr, &n); });
    if (r.status == STORE_NONE_LEFT) break;
    if (!r.ok()) return refused(r);
    unsigned roll = random() % 10;
    store_verdict verdict = roll < 7 ? VERDICT_USED : roll == 7 ? VERDICT_RELEASED : roll == 8 ? VERDICT_SPENT : VERDICT_KEPT;
    store_finish f{.run = run, .record_line = record_of(run, n, verdict), .verdict = verdict, .has_number = true,
                   .words = n.words};
    store_fate fate;
    bool in_journal = false;
    r = store_finish_or_keep(*s, journal, f, &fate, &in_journal);
    if (!r.ok()) return refused(r);
    if (!in_journal && fate != FATE_APPLIED && fate != FATE_STORED_BEFORE) {
      fprintf(stderr, "store_taker: run %s: fate %d\n", run.id.c_str(), fate);
      return 3;
    }
    waiting_in_journal = waiting_in_journal || in_journal;
    printf("%s %s %s\n", store_verdict_name(verdict), n.value.c_str(), run.id.c_str());
    fflush(stdout);
  }
  r = patiently([&] { return store_write_kept(*s, journal, &kept); });
  if (!r.ok()) return refused(r);
  r = patiently([&] { return store_end_session(*s); });
  return r.ok() ? 0 : refused(r);
}
