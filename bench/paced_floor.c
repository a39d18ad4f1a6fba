/* The CPU floor of a paced stop-and-wait transfer over a Linux pseudo-terminal on this
 * machine: a device process sends each 132-byte block one byte at a time at the line's pace
 * (38400 bit/s: 260 us a byte) and waits for a 1-byte ACK (down), or takes a block and
 * answers after the block's line time (up). The PC process does the least a receiver can:
 *   bytes  a blocking read() with VMIN 1 until the block is whole (a wake per byte);
 *   vmin   one blocking read() with VMIN 132 (the kernel gathers the block);
 *   sleep  reads the block's first byte, sleeps through the rest's line time, reads the rest;
 *   due    sleeps from its ACK through the next block's line time, then reads it (one wake a
 *          block when the clocks agree).
 * up: the PC writes the block whole and blocks in read() for the ACK.
 * Prints the PC process's CPU per MiB (8192 blocks) for each, from `blocks` rounds, and how
 * often the PC thread was put on a CPU per block (its wakes and preemptions).
 *   cc -O2 -o paced_floor paced_floor.c -lutil && ./paced_floor [blocks] [mode ...] */
#define _GNU_SOURCE
#include <errno.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kBlock = 132, kByteNs = 260417 };

static double cpu_now(void) {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

/* How many times this thread has been put on a CPU: its wakes, and its preemptions. */
static long slices_now(void) {
  long long run = 0, wait = 0;
  long slices = 0;
  FILE* f = fopen("/proc/thread-self/schedstat", "r");
  if (!f) return 0;
  if (fscanf(f, "%lld %lld %ld", &run, &wait, &slices) != 3) slices = 0;
  fclose(f);
  return slices;
}

static double g_slices; /* of the last run, per block */

static void add_ns(struct timespec* t, long ns) {
  t->tv_nsec += ns;
  while (t->tv_nsec >= 1000000000L) {
    t->tv_nsec -= 1000000000L;
    t->tv_sec++;
  }
}

static int read_full(int fd, unsigned char* p, int n) {
  int got = 0;
  while (got < n) {
    ssize_t r = read(fd, p + got, n - got);
    if (r <= 0) return -1;
    got += r;
  }
  return 0;
}

static void set_vmin(int fd, int vmin) {
  struct termios tio;
  tcgetattr(fd, &tio);
  cfmakeraw(&tio);
  tio.c_cc[VMIN] = vmin;
  tio.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &tio);
}

/* The device, on the master: paced blocks down, or blocks taken and answered up. */
static void device(int master, int blocks, int up) {
  blocks++; /* the uncounted first one */
  unsigned char b[kBlock], ack = 0x06;
  memset(b, 0x55, sizeof b);
  for (int i = 0; i < blocks; i++) {
    if (up) {
      if (read_full(master, b, kBlock) < 0) _exit(2);
      struct timespec t;
      clock_gettime(CLOCK_MONOTONIC, &t);
      add_ns(&t, (long)kBlock * kByteNs);
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL);
      if (write(master, &ack, 1) != 1) _exit(3);
    } else {
      struct timespec t;
      clock_gettime(CLOCK_MONOTONIC, &t);
      for (int k = 0; k < kBlock; k++) {
        if (write(master, b + k, 1) != 1) _exit(3);
        add_ns(&t, kByteNs);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL);
      }
      if (read_full(master, &ack, 1) < 0) _exit(2);
    }
  }
  _exit(0);
}

static double one_run(const char* mode, int blocks) {
  const int up = strcmp(mode, "up") == 0;
  int master, slave;
  if (openpty(&master, &slave, NULL, NULL, NULL) < 0) {
    perror("openpty");
    exit(1);
  }
  set_vmin(slave, strcmp(mode, "vmin") == 0 ? kBlock : 1);
  set_vmin(master, 1);
  pid_t child = fork();
  if (child == 0) {
    close(slave);
    device(master, blocks, up);
  }
  unsigned char b[kBlock], ack = 0x06;
  memset(b, 0x55, sizeof b);
  double cpu0 = 0;
  long slices0 = 0;
  /* Counted from the second block: the first one starts with the device, not after an ACK. */
  for (int i = 0; i <= blocks; i++) {
    if (i == 1) {
      cpu0 = cpu_now();
      slices0 = slices_now();
    }
    if (up) {
      if (write(slave, b, kBlock) != kBlock || read_full(slave, &ack, 1) < 0) {
        perror("up");
        exit(1);
      }
      continue;
    }
    if (strcmp(mode, "sleep") == 0) {
      /* The first byte tells that the block has begun; the rest is due a line time later. */
      if (read_full(slave, b, 1) < 0) {
        perror("read");
        exit(1);
      }
      struct timespec t;
      clock_gettime(CLOCK_MONOTONIC, &t);
      add_ns(&t, (long)(kBlock - 1) * kByteNs);
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL);
      if (read_full(slave, b + 1, kBlock - 1) < 0) {
        perror("read");
        exit(1);
      }
    } else if (strcmp(mode, "due") == 0) {
      if (i > 0) {
        struct timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        add_ns(&t, (long)(kBlock + 1) * kByteNs);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL);
      }
      if (read_full(slave, b, kBlock) < 0) {
        perror("read");
        exit(1);
      }
    } else if (read_full(slave, b, kBlock) < 0) {
      perror("read");
      exit(1);
    }
    if (write(slave, &ack, 1) != 1) {
      perror("write");
      exit(1);
    }
  }
  const double cpu = cpu_now() - cpu0;
  g_slices = (double)(slices_now() - slices0) / blocks;
  int st;
  waitpid(child, &st, 0);
  close(master);
  close(slave);
  return cpu * 8192.0 / blocks;
}

int main(int argc, char** argv) {
  const int blocks = argc > 1 ? atoi(argv[1]) : 128;
  const char* all[] = {"bytes", "vmin", "sleep", "due", "up"};
  const char** modes = argc > 2 ? (const char**)argv + 2 : all;
  const int count = argc > 2 ? argc - 2 : 5;
  int known = blocks > 0;
  for (int i = 0; known && i < count; i++) {
    known = 0;
    for (int k = 0; k < 5; k++) known |= strcmp(modes[i], all[k]) == 0;
  }
  if (!known) {
    fprintf(stderr, "usage: paced_floor [blocks] [bytes|vmin|sleep|due|up ...]\n");
    return 2;
  }
  printf("paced floor, CPU s/MiB of the PC side (%d blocks each):", blocks);
  for (int i = 0; i < count; i++) {
    const double cpu = one_run(modes[i], blocks);
    printf(" %s %.3f (%.2f slices a block)", modes[i], cpu, g_slices);
  }
  printf("\n");
  return 0;
}
