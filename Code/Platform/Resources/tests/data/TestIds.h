// Ids of the test resources, shared by the scripts and the tests.
#define IDS_HELLO 1
#define IDS_SOURCE 2
#define IDS_ONLY_MODULE 17
#define IDS_GERMAN_ONLY 40
#define IDS_EMPTY_NEIGHBOUR 3
#define IDR_BLOB 5
#define IDR_SCRIPT 101
