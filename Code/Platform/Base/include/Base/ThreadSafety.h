// Lock annotations: which lock guards a field and which locks a function takes, holds or gives back, in a form
// clang's thread-safety analysis (-Wthread-safety) checks at compile time. Under other compilers the macros expand
// to nothing; the build's clang step (scripts/sanitize) compiles the annotated libraries with the analysis on.
//
// CV_CAPABILITY marks a lock type, CV_SCOPED_CAPABILITY a guard that holds a lock for its scope. A field marked
// CV_GUARDED_BY(lock) is read and written only while lock is held; CV_REQUIRES(lock) on a function says that its
// callers hold lock. CV_NO_THREAD_SAFETY_ANALYSIS exempts a function whose locking the analysis cannot follow
// (a lock taken shared or exclusive by an argument); say why beside it.
#pragma once

#if defined(__clang__)
#define CV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define CV_THREAD_ANNOTATION(x)
#endif

#define CV_CAPABILITY(name) CV_THREAD_ANNOTATION(capability(name))
#define CV_SCOPED_CAPABILITY CV_THREAD_ANNOTATION(scoped_lockable)
#define CV_GUARDED_BY(lock) CV_THREAD_ANNOTATION(guarded_by(lock))
#define CV_PT_GUARDED_BY(lock) CV_THREAD_ANNOTATION(pt_guarded_by(lock))
#define CV_ACQUIRED_BEFORE(...) CV_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define CV_ACQUIRED_AFTER(...) CV_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define CV_REQUIRES(...) CV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define CV_REQUIRES_SHARED(...) CV_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define CV_ACQUIRE(...) CV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define CV_ACQUIRE_SHARED(...) CV_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define CV_RELEASE(...) CV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define CV_RELEASE_SHARED(...) CV_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define CV_RELEASE_GENERIC(...) CV_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
#define CV_TRY_ACQUIRE(...) CV_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define CV_TRY_ACQUIRE_SHARED(...) CV_THREAD_ANNOTATION(try_acquire_shared_capability(__VA_ARGS__))
#define CV_EXCLUDES(...) CV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define CV_RETURN_CAPABILITY(x) CV_THREAD_ANNOTATION(lock_returned(x))
#define CV_NO_THREAD_SAFETY_ANALYSIS CV_THREAD_ANNOTATION(no_thread_safety_analysis)
